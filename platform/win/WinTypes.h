#pragma once
// The integer types, status values and last-error slot of the platform interfaces this layer
// stands in for. Only what our callers use; values are the documented ones.
#include <cstdint>

namespace sigvale::platform {

using DWORD = uint32_t;
using BYTE = uint8_t;
using BOOL = int;
using LSTATUS = int32_t;
using ALG_ID = uint32_t;
using HRESULT = int32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Win32 error codes (registry status values and last-error values).
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_CANCELLED = 1223;

// Last error of the calling thread (GetLastError / SetLastError).
DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace sigvale::platform
