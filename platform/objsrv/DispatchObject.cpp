/*
 * Implements the dispatch base. Names and DISPIDs are looked up in the interface description, and
 * Invoke checks the member and the argument count before handing over to the subclass's doInvoke.
 * Failures become CallResults that carry this class's error information.
 */
#include "platform/objsrv/DispatchObject.h"

#include "platform/text/Utf.h"

namespace sigvale::platform::objsrv {

DispatchObject::DispatchObject(Guid clsid, const InterfaceInfo& itf, uint32_t supportedSafety)
    : clsid_(std::move(clsid)), itf_(itf), supportedSafety_(supportedSafety) {}

bool DispatchObject::hasInterface(const Guid& iid) const {
  return iid == iids::kIUnknown || iid == iids::kIDispatch || iid == iids::kIObjectSafety ||
         iid == iids::kIObjectWithSite || iid == iids::kISupportErrorInfo || iid == itf_.iid;
}

HRESULT DispatchObject::idOfName(std::u16string_view name, int32_t& dispid) const {
  const MemberInfo* m = itf_.findByName(name);
  if (m == nullptr) return DISP_E_UNKNOWNNAME;
  dispid = m->dispid;
  return S_OK;
}

CallResult DispatchObject::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant> args) {
  const MemberInfo* m = itf_.findByDispid(dispid, kind);
  if (m == nullptr) return CallResult::fail(DISP_E_MEMBERNOTFOUND);
  // Counts must match exactly, because there are no optional or default arguments at this level.
  if (args.size() != m->argCount) return CallResult::fail(DISP_E_BADPARAMCOUNT);
  return doInvoke(*m, args);
}

HRESULT DispatchObject::getInterfaceSafetyOptions(const Guid& iid, uint32_t& supported,
                                                  uint32_t& enabled) const {
  if (!hasInterface(iid)) return E_NOINTERFACE;
  supported = supportedSafety_;
  enabled = enabledSafety_;
  return S_OK;
}

HRESULT DispatchObject::setInterfaceSafetyOptions(const Guid& iid, uint32_t optionSetMask,
                                                  uint32_t enabledOptions) {
  if (!hasInterface(iid)) return E_NOINTERFACE;
  // Asking to change an option the class does not support fails as a whole. Otherwise only bits in
  // the mask change: enabled 0x1, mask 0x2 and options 0x2 give 0x3.
  if ((optionSetMask & ~supportedSafety_) != 0) return E_FAIL;
  enabledSafety_ = (enabledSafety_ & ~optionSetMask) | (optionSetMask & enabledOptions);
  return S_OK;
}

HRESULT DispatchObject::interfaceSupportsErrorInfo(const Guid& iid) const {
  return iid == itf_.iid ? S_OK : S_FALSE;
}

CallResult DispatchObject::error(HRESULT hr, std::u16string description) const {
  ErrorInfo e;
  e.hr = hr;
  // The source is the class's upper-case CLSID text in UTF-16, and the interface is its upper-case
  // IID text.
  e.source = text::toU16(clsid_.upper());
  e.iid = itf_.iid.upper();
  e.description = std::move(description);
  return CallResult::fail(std::move(e));
}

HRESULT toBstr(const Variant& v, std::u16string& out) {
  // Any alternative other than empty or a string, not only numbers and booleans, is a type
  // mismatch.
  if (std::holds_alternative<std::monostate>(v)) {
    out.clear();
    return S_OK;
  }
  if (const auto* s = std::get_if<std::u16string>(&v)) {
    out = *s;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace sigvale::platform::objsrv
