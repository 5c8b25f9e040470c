/*
 * RegKey owns one HKEY and closes it when it is replaced, reset or destroyed. The typed getters
 * and setters convert between C++ strings and numbers and the little-endian byte layouts kept as
 * value data. Every read goes through readValue, which fetches type and data at once, and every
 * write goes through RegSetValueExW. The name and bulk listings resolve the handle's OpenKey and
 * read the merged lists from one KeyView, so each list comes from a single transaction rather than
 * from one call per index.
 */
#include <cstring>

#include "platform/registry/KeyView.h"
#include "platform/registry/Registry.h"

namespace sigvale::platform {

namespace {

// Copies the view into an owned string so that c_str() yields the zero-terminated pointer the C
// calls need; a string_view need not be terminated.
std::u16string z(std::u16string_view s) { return std::u16string(s); }

// Writes each UTF-16 unit low byte first. For example, u"A" with terminate gives 41 00 00 00. The
// reserve leaves room for the optional terminator.
std::vector<uint8_t> utf16le(std::u16string_view s, bool terminate) {
  std::vector<uint8_t> out;
  out.reserve((s.size() + 1) * 2);
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

// Pairs bytes back into units, low byte first; an odd trailing byte is dropped, so 5 bytes give 2
// units. Embedded zero units are kept.
std::u16string fromUtf16le(const std::vector<uint8_t>& data) {
  std::u16string out;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    out.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return out;
}

}  // namespace

// The self-check keeps reset() from closing the very handle about to be taken over.
RegKey& RegKey::operator=(RegKey&& o) noexcept {
  if (this != &o) {
    reset();
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

void RegKey::reset() {
  if (h_) RegCloseKey(h_);
  h_ = nullptr;
}

LSTATUS RegKey::create(HKEY parent, std::u16string_view path, REGSAM sam) {
  // Resetting first means a failed create leaves the object empty rather than holding the previous
  // key.
  reset();
  return RegCreateKeyExW(parent, z(path).c_str(), REG_OPTION_NON_VOLATILE, sam, &h_, nullptr);
}

LSTATUS RegKey::open(HKEY parent, std::u16string_view path, REGSAM sam) {
  reset();
  return RegOpenKeyExW(parent, z(path).c_str(), 0, sam, &h_);
}

LSTATUS RegKey::getValue(std::u16string_view name, DWORD& type, std::vector<uint8_t>& data) const {
  // One read, so a concurrent writer cannot change the size between asking and reading.
  return readValue(h_, z(name).c_str(), type, data);
}

// All trailing zero units are stripped, so a value stored with or without its terminator reads
// back the same; zeros inside the text stay.
LSTATUS RegKey::getString(std::u16string_view name, std::u16string& out) const {
  DWORD type = 0;
  std::vector<uint8_t> data;
  const LSTATUS s = getValue(name, type, data);
  if (s != ERROR_SUCCESS) return s;
  if (type != REG_SZ) return ERROR_INVALID_DATA;
  out = fromUtf16le(data);
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return ERROR_SUCCESS;
}

LSTATUS RegKey::setString(std::u16string_view name, std::u16string_view value) {
  const auto bytes = utf16le(value, true);
  return RegSetValueExW(h_, z(name).c_str(), 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LSTATUS RegKey::getDword(std::u16string_view name, DWORD& out) const {
  DWORD type = 0;
  std::vector<uint8_t> data;
  const LSTATUS s = getValue(name, type, data);
  if (s != ERROR_SUCCESS) return s;
  // Anything other than exactly 4 bytes of REG_DWORD is refused rather than padded or cut.
  if (type != REG_DWORD || data.size() != 4) return ERROR_INVALID_DATA;
  // Little-endian assembly: bytes 78 56 34 12 give 0x12345678.
  out = static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) | (static_cast<DWORD>(data[2]) << 16) |
        (static_cast<DWORD>(data[3]) << 24);
  return ERROR_SUCCESS;
}

LSTATUS RegKey::setDword(std::u16string_view name, DWORD value) {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  return RegSetValueExW(h_, z(name).c_str(), 0, REG_DWORD, bytes, 4);
}

LSTATUS RegKey::getBinary(std::u16string_view name, std::vector<uint8_t>& out) const {
  DWORD type = 0;
  // The bytes land in out before the type check, so out holds the stored data even when
  // ERROR_INVALID_DATA is returned.
  const LSTATUS s = getValue(name, type, out);
  if (s != ERROR_SUCCESS) return s;
  return type == REG_BINARY ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

LSTATUS RegKey::setBinary(std::u16string_view name, const void* data, size_t size) {
  // The C call takes a DWORD size, so larger sizes are refused instead of being truncated by the
  // cast.
  if (size > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
  return RegSetValueExW(h_, z(name).c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data),
                        static_cast<DWORD>(size));
}

LSTATUS RegKey::getMultiString(std::u16string_view name, std::vector<std::u16string>& out) const {
  DWORD type = 0;
  std::vector<uint8_t> data;
  const LSTATUS s = getValue(name, type, data);
  if (s != ERROR_SUCCESS) return s;
  if (type != REG_MULTI_SZ) return ERROR_INVALID_DATA;
  out.clear();
  const std::u16string all = fromUtf16le(data);
  // Splits at zero units. For example, the text "a\0bc\0\0" gives {"a", "bc"}. A last string
  // without its terminator still counts because npos is taken as the end.
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(u'\0', start);
    if (end == std::u16string::npos) end = all.size();
    // Stops at the first empty string, so anything stored after it is ignored.
    if (end == start) break;  // the empty string that ends the list
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

LSTATUS RegKey::setMultiString(std::u16string_view name, const std::vector<std::u16string>& value) {
  std::vector<uint8_t> bytes;
  for (const auto& s : value) {
    // An empty entry would read back as the end of the list, and an embedded zero would split an
    // entry in two, so both are refused before anything is written.
    if (s.empty() || s.find(u'\0') != std::u16string::npos) return ERROR_INVALID_PARAMETER;
    const auto part = utf16le(s, true);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  // The final extra zero unit closes the list; an empty vector stores just 00 00 and reads back as
  // an empty list.
  bytes.insert(bytes.end(), {0, 0});
  return RegSetValueExW(h_, z(name).c_str(), 0, REG_MULTI_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LSTATUS RegKey::deleteValue(std::u16string_view name) { return RegDeleteValueW(h_, z(name).c_str()); }

LSTATUS RegKey::deleteTree(std::u16string_view subKey) { return RegDeleteTreeW(h_, z(subKey).c_str()); }

LSTATUS RegKey::subKeyNames(std::vector<std::u16string>& out) const {
  out.clear();
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(h_, k);
  if (s != ERROR_SUCCESS) return s;
  KeyView view;
  std::vector<StoredKey> kids;
  // One view yields the whole merged, name-ordered list, instead of one RegEnumKeyExW call per
  // index.
  if ((s = view.acquire(*k, false)) != ERROR_SUCCESS || (s = view.mergedChildren(kids)) != ERROR_SUCCESS) return s;
  for (auto& c : kids) out.push_back(std::move(c.name));
  return ERROR_SUCCESS;
}

LSTATUS RegKey::valueNames(std::vector<std::u16string>& out) const {
  out.clear();
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(h_, k);
  if (s != ERROR_SUCCESS) return s;
  KeyView view;
  std::vector<StoredValue> vals;
  if ((s = view.acquire(*k, false)) != ERROR_SUCCESS || (s = view.mergedValues(vals)) != ERROR_SUCCESS) return s;
  for (auto& v : vals) out.push_back(std::move(v.name));
  return ERROR_SUCCESS;
}

LSTATUS RegKey::subKeyValues(std::u16string_view valueName, std::vector<SubKeyValue>& out) const {
  out.clear();
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(h_, k);
  if (s != ERROR_SUCCESS) return s;
  if (k->merged) return ERROR_INVALID_PARAMETER;  // bulk reads are for plain hive keys
  KeyView view;
  if ((s = view.acquire(*k, false)) != ERROR_SUCCESS) return s;
  std::vector<std::pair<std::u16string, StoredValue>> rows;
  // Read from the hive database directly by the key's row id, under the read transaction that view
  // still holds.
  if ((s = k->db->childValues(k->id, valueName, rows)) != ERROR_SUCCESS) return s;
  out.reserve(rows.size());
  for (auto& [name, v] : rows) out.push_back({std::move(name), v.type, std::move(v.data)});
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
