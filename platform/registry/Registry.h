#pragma once
// The registry: three hives (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, and HKEY_CLASSES_ROOT as the
// merged view of "Software\Classes" of both), each kept in its own database under the profile root.
//
// Semantics follow the platform's advapi32 calls of the same names:
// - paths use single backslashes; key and value names compare case-insensitively and keep the
//   case they were created with;
// - value data are raw bytes: REG_SZ and REG_MULTI_SZ hold UTF-16LE text, REG_DWORD 4 bytes
//   little-endian; the size stored is the size written (a string written without its terminating
//   zero reads back without it);
// - subkeys enumerate in case-insensitive name order, values in the order they were first set
//   (replacing a value keeps its place);
// - every call that changes something is one transaction: it happens completely or not at all,
//   also when several processes and threads use the same hive at once;
// - a key deleted while another handle has it open answers ERROR_KEY_DELETED through that handle.
//
// HKEY_CLASSES_ROOT reads the user's classes first and the machine's second. A key created
// through it goes to the user's classes when it already exists there, else to the machine's.
//
// Status values are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA,
// ERROR_NO_MORE_ITEMS, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER,
// ERROR_BADDB for a damaged or unreadable database, ERROR_CANTWRITE when a change cannot be
// stored). Nothing throws.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using REGSAM = DWORD;

// The predefined roots (never closed; RegCloseKey on them is a no-op).
HKEY hkeyClassesRoot();
HKEY hkeyCurrentUser();
HKEY hkeyLocalMachine();
#define HKEY_CLASSES_ROOT (::sigvale::platform::hkeyClassesRoot())
#define HKEY_CURRENT_USER (::sigvale::platform::hkeyCurrentUser())
#define HKEY_LOCAL_MACHINE (::sigvale::platform::hkeyLocalMachine())

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights. A key opened without KEY_SET_VALUE / KEY_CREATE_SUB_KEY refuses changes
// with ERROR_ACCESS_DENIED.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Create options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens or creates `subKey` below `parent`, creating missing parents. `disposition` may be null.
LSTATUS RegCreateKeyExW(HKEY parent, const char16_t* subKey, DWORD options, REGSAM sam,
                        HKEY* result, DWORD* disposition);
// Opens an existing key (ERROR_FILE_NOT_FOUND when it does not exist). An empty or null
// subKey opens `parent` itself again.
LSTATUS RegOpenKeyExW(HKEY parent, const char16_t* subKey, DWORD options, REGSAM sam, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

// Type and size query and read. With data null only *type and *cbData are filled; with a
// buffer too small for the value *cbData receives the size needed and ERROR_MORE_DATA is
// returned. A null or empty name is the key's default value.
LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* cbData);
LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD cbData);
LSTATUS RegDeleteValueW(HKEY key, const char16_t* valueName);

// Enumeration by index (ERROR_NO_MORE_ITEMS past the end). *cchName is the buffer size in
// characters on entry and the name length without terminator on return; a small buffer gives
// ERROR_MORE_DATA. type/data/cbData of RegEnumValueW may be null.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* cchName);
LSTATUS RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* type,
                      BYTE* data, DWORD* cbData);
// Counts and longest lengths (characters for names, bytes for data); any pointer may be null.
LSTATUS RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                         DWORD* maxValueNameLen, DWORD* maxValueLen);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY parent, const char16_t* subKey);
// Deletes `subKey` with everything below it; a null or empty subKey deletes the values and
// subkeys of `parent` but keeps `parent`.
LSTATUS RegDeleteTreeW(HKEY parent, const char16_t* subKey);

// ---------------------------------------------------------------------------------------------
// C++ conveniences over the calls above.

// An owned key handle, closed on destruction.
class RegKey final {
 public:
  RegKey() = default;
  explicit RegKey(HKEY h) : h_(h) {}
  ~RegKey() { reset(); }
  RegKey(RegKey&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  RegKey& operator=(RegKey&& o) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  HKEY get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset();

  LSTATUS create(HKEY parent, std::u16string_view path, REGSAM sam = KEY_ALL_ACCESS);
  LSTATUS open(HKEY parent, std::u16string_view path, REGSAM sam = KEY_READ);

  // Typed access. getString strips trailing zero characters; setString stores the text with
  // its terminating zero, as the platform's tools do (use RegSetValueExW to store without it).
  LSTATUS getString(std::u16string_view name, std::u16string& out) const;
  LSTATUS setString(std::u16string_view name, std::u16string_view value);
  LSTATUS getDword(std::u16string_view name, DWORD& out) const;
  LSTATUS setDword(std::u16string_view name, DWORD value);
  LSTATUS getBinary(std::u16string_view name, std::vector<uint8_t>& out) const;
  LSTATUS setBinary(std::u16string_view name, const void* data, size_t size);
  LSTATUS getMultiString(std::u16string_view name, std::vector<std::u16string>& out) const;
  LSTATUS setMultiString(std::u16string_view name, const std::vector<std::u16string>& value);
  // Any type: raw bytes and type.
  LSTATUS getValue(std::u16string_view name, DWORD& type, std::vector<uint8_t>& data) const;
  LSTATUS deleteValue(std::u16string_view name);

  // All subkey names / value names in enumeration order, read in one go.
  LSTATUS subKeyNames(std::vector<std::u16string>& out) const;
  LSTATUS valueNames(std::vector<std::u16string>& out) const;
  // For every subkey in enumeration order, the named value of that subkey when it has one
  // (subkeys without it are left out). One read for the whole list; keys of HKEY_CLASSES_ROOT
  // are refused (ERROR_INVALID_PARAMETER).
  struct SubKeyValue {
    std::u16string subKey;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
  };
  LSTATUS subKeyValues(std::u16string_view valueName, std::vector<SubKeyValue>& out) const;

  LSTATUS deleteTree(std::u16string_view subKey);

 private:
  HKEY h_ = nullptr;
};

// Groups several changes to one hive into one transaction: calls on keys of `root`'s hive made
// by this thread while the object lives either all happen (commit) or none (destruction without
// commit). Other threads and processes wait for the hive meanwhile; keep it short. Nested
// transactions join the outer one. HKEY_CLASSES_ROOT is not accepted (its changes can span two
// hives).
class RegTransaction final {
 public:
  explicit RegTransaction(HKEY root);
  ~RegTransaction();
  RegTransaction(const RegTransaction&) = delete;
  RegTransaction& operator=(const RegTransaction&) = delete;

  LSTATUS status() const { return status_; }  // ERROR_SUCCESS when the transaction began
  LSTATUS commit();

 private:
  void* db_ = nullptr;
  LSTATUS status_ = ERROR_INVALID_HANDLE;
  bool done_ = false;
};

// A short readable description of a status value, for messages ("registry database damaged").
std::string describeRegistryStatus(LSTATUS status);

// Closes the cached database connections (they reopen on next use), e.g. after the profile root
// changed. Handles still open keep their own connection alive.
void registryCloseDatabases();

}  // namespace sigvale::platform
