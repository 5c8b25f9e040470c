#pragma once
// Base of every scriptable object an object server hands out: dispatch by name or DISPID
// against its interface description, IObjectSafety, IObjectWithSite and ISupportErrorInfo.
#include <string>
#include <vector>

#include "platform/objsrv/Guid.h"
#include "platform/objsrv/TypeInfo.h"
#include "platform/objsrv/Variant.h"

namespace sigvale::platform::objsrv {

// IObjectSafety option bits.
inline constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x00000001;
inline constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x00000002;

class DispatchObject {
 public:
  // `clsid` names the class (the source of error information); `itf` is its default
  // dispatch interface; `supportedSafety` the IObjectSafety options it can honour.
  DispatchObject(Guid clsid, const InterfaceInfo& itf, uint32_t supportedSafety);
  virtual ~DispatchObject() = default;
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  const Guid& clsid() const { return clsid_; }
  const InterfaceInfo& interfaceInfo() const { return itf_; }

  // QueryInterface stand-in: the standard interfaces above plus the default interface.
  bool hasInterface(const Guid& iid) const;

  // GetIDsOfNames for one name: S_OK, or DISP_E_UNKNOWNNAME.
  HRESULT idOfName(std::u16string_view name, int32_t& dispid) const;

  // Invoke: checks the member and the argument count, then lets the object work.
  CallResult invoke(int32_t dispid, InvokeKind kind, std::vector<Variant> args);

  // IObjectSafety.
  HRESULT getInterfaceSafetyOptions(const Guid& iid, uint32_t& supported, uint32_t& enabled) const;
  HRESULT setInterfaceSafetyOptions(const Guid& iid, uint32_t optionSetMask, uint32_t enabledOptions);

  // IObjectWithSite: the site is the origin of the page that holds the object ("" for a
  // native client).
  void setSite(std::string origin) { site_ = std::move(origin); }
  const std::string& site() const { return site_; }

  // ISupportErrorInfo: S_OK for the default interface, S_FALSE otherwise.
  HRESULT interfaceSupportsErrorInfo(const Guid& iid) const;

 protected:
  // The member has been found and has the right number of arguments.
  virtual CallResult doInvoke(const MemberInfo& member, std::vector<Variant>& args) = 0;

  // Error information with this class as source and the default interface as interface.
  CallResult error(HRESULT hr, std::u16string description) const;

 private:
  Guid clsid_;
  const InterfaceInfo& itf_;
  uint32_t supportedSafety_;
  uint32_t enabledSafety_ = 0;
  std::string site_;
};

// Argument conversion as automation does it for BSTR parameters: an empty value is an empty
// string; numbers and booleans are not strings (DISP_E_TYPEMISMATCH).
HRESULT toBstr(const Variant& v, std::u16string& out);

}  // namespace sigvale::platform::objsrv
