#pragma once
// What a type library tells about a dispatch interface: its members by name and DISPID.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/objsrv/Guid.h"

namespace sigvale::platform::objsrv {

enum class InvokeKind { Method = 1, PropertyGet = 2 };

struct MemberInfo {
  int32_t dispid;
  std::u16string name;
  InvokeKind kind;
  size_t argCount;  // in-parameters; the return value is not counted
  std::u16string helpString = {};
};

struct InterfaceInfo {
  Guid iid;
  std::string name;
  std::vector<MemberInfo> members;
  std::u16string helpString = {};

  // Case-insensitive, as GetIDsOfNames matches names. Null when unknown.
  const MemberInfo* findByName(std::u16string_view name) const;
  const MemberInfo* findByDispid(int32_t dispid, InvokeKind kind) const;
};

struct TypeLibInfo {
  Guid libid;
  std::string name;
  uint16_t major = 1;
  uint16_t minor = 0;
  uint32_t lcid = 0;
  std::vector<InterfaceInfo> interfaces;
  // The library's documentation string; registration shows it as the version key's value.
  std::u16string helpString = {};

  std::string versionText() const { return std::to_string(major) + "." + std::to_string(minor); }
};

// Identifiers of the standard interfaces every scriptable object here answers to.
namespace iids {
extern const Guid kIUnknown;
extern const Guid kIDispatch;
extern const Guid kIObjectSafety;
extern const Guid kIObjectWithSite;
extern const Guid kISupportErrorInfo;
}  // namespace iids

}  // namespace sigvale::platform::objsrv
