#pragma once
// Helpers for the SKF calling patterns: NUL-separated UTF-8 name lists and the two-call pattern
// (size query with no buffer, then a zeroed buffer of that size).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "softskf/SkfTypes.h"

namespace sigvale {

// Names up to the first empty one, or until `size` bytes are consumed.
std::vector<std::u16string> splitSkfNames(const char* buf, size_t size);

// True when name is among the names (exact UTF-16 comparison).
bool skfNameListed(const std::vector<std::u16string>& names, const std::u16string& name);

// The two-call pattern: a failing first or second call ends with its result.
using SkfBytesCall = std::function<ULONG(BYTE*, ULONG*)>;
uint32_t skfTwoCall(const SkfBytesCall& call, BinData& out);

}  // namespace sigvale
