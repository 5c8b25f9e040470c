#pragma once
// Helpers for the C entry points: one guard that keeps every failure inside as a result code,
// the two-call size query, name lists, and the checks on what callers hand in.
#include <cstring>
#include <string>
#include <vector>

#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

#define SOFTSKF_EXPORT extern "C" __attribute__((visibility("default")))

namespace softskf {

template <class F>
ULONG guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return SAR_MEMORYERR;
  } catch (...) {
    return SAR_FAIL;
  }
}

// The two-call pattern: no buffer answers the length; a short buffer answers
// SAR_BUFFER_TOO_SMALL with the length; otherwise the bytes are copied.
ULONG copyOut(const void* data, size_t len, BYTE* buf, ULONG* pulLen);

// Names as consecutive NUL-terminated strings closed by an empty name.
ULONG copyNameList(const std::vector<std::string>& names, char* buf, ULONG* pulSize);

// A NUL-terminated text of at most maxLen bytes; false for a null pointer or a longer text.
bool readText(const char* p, size_t maxLen, std::string& out);

// Places a big-endian value right-aligned in a fixed field, zero-filling the rest.
void putRightAligned(BYTE* field, size_t fieldLen, const BYTE* value, size_t valueLen);

}  // namespace softskf
