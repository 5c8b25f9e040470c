/*
 * Implements the entry-point helpers: copyOut carries the two-call length protocol that
 * copyNameList reuses, readText bounds strings from callers, and putRightAligned fills fixed-width
 * big-endian fields.
 */
#include "softskf/Boundary.h"

namespace softskf {

ULONG copyOut(const void* data, size_t len, BYTE* buf, ULONG* pulLen) {
  if (!pulLen) return SAR_INVALIDPARAMERR;
  // A longer length cannot be reported through a 32-bit ULONG.
  if (len > 0xFFFFFFFFu) return SAR_FAIL;
  if (!buf) {
    *pulLen = static_cast<ULONG>(len);
    return SAR_OK;
  }
  if (*pulLen < len) {
    *pulLen = static_cast<ULONG>(len);
    return SAR_BUFFER_TOO_SMALL;
  }
  if (len) std::memcpy(buf, data, len);
  *pulLen = static_cast<ULONG>(len);
  return SAR_OK;
}

ULONG copyNameList(const std::vector<std::string>& names, char* buf, ULONG* pulSize) {
  std::string list;
  for (const auto& n : names) {
    list += n;
    list.push_back('\0');
  }
  list.push_back('\0');
  // {"a"} becomes "a\0\0" (3 bytes); an empty list becomes "\0\0".
  if (names.empty()) list.push_back('\0');
  return copyOut(list.data(), list.size(), reinterpret_cast<BYTE*>(buf), pulSize);
}

bool readText(const char* p, size_t maxLen, std::string& out) {
  if (!p) return false;
  // Scanning maxLen + 1 bytes tells a text of exactly maxLen bytes from a longer one without
  // reading beyond that.
  size_t n = strnlen(p, maxLen + 1);
  if (n > maxLen) return false;
  out.assign(p, n);
  return true;
}

void putRightAligned(BYTE* field, size_t fieldLen, const BYTE* value, size_t valueLen) {
  std::memset(field, 0, fieldLen);
  if (valueLen > fieldLen) {
    // An oversized value keeps only its low-order trailing bytes.
    value += valueLen - fieldLen;
    valueLen = fieldLen;
  }
  std::memcpy(field + fieldLen - valueLen, value, valueLen);
}

}  // namespace softskf
