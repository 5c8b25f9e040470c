/*
 * Looks up the members of a dispatch interface by name or by DISPID with linear scans, where the
 * first match wins. Also defines the identifiers of the standard interfaces.
 */
#include "platform/objsrv/TypeInfo.h"

namespace sigvale::platform::objsrv {

// Only ASCII A to Z are folded to lower case; every other character must match exactly.
static char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

const MemberInfo* InterfaceInfo::findByName(std::u16string_view name) const {
  for (const auto& m : members) {
    // Names of different lengths can never match, so the per-character comparison is skipped.
    if (m.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = fold(m.name[i]) == fold(name[i]);
    if (same) return &m;
  }
  return nullptr;
}

const MemberInfo* InterfaceInfo::findByDispid(int32_t dispid, InvokeKind kind) const {
  for (const auto& m : members) {
    // The kind must match as well as the DISPID, so a property get is not found when a method is
    // asked for under the same DISPID.
    if (m.dispid == dispid && m.kind == kind) return &m;
  }
  return nullptr;
}

namespace iids {
const Guid kIUnknown = guidOf("{00000000-0000-0000-C000-000000000046}");
const Guid kIDispatch = guidOf("{00020400-0000-0000-C000-000000000046}");
const Guid kIObjectSafety = guidOf("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
const Guid kIObjectWithSite = guidOf("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
const Guid kISupportErrorInfo = guidOf("{DF0B3D60-548F-101B-8E65-08002B2BF9B0}");
}  // namespace iids

}  // namespace sigvale::platform::objsrv
