/*
 * Defines HRESULT as an unsigned 32-bit code, the constants the object servers return, and
 * succeeded() to classify them.
 */
#pragma once
// HRESULT values the object servers use, with the values the platform documents.
#include <cstdint>

namespace sigvale::platform::objsrv {

using HRESULT = uint32_t;

// S_FALSE is a success code used for a negative answer, as interfaceSupportsErrorInfo does for a
// non-default interface.
inline constexpr HRESULT S_OK = 0x00000000;
inline constexpr HRESULT S_FALSE = 0x00000001;
inline constexpr HRESULT E_NOTIMPL = 0x80004001;
inline constexpr HRESULT E_NOINTERFACE = 0x80004002;
inline constexpr HRESULT E_POINTER = 0x80004003;
inline constexpr HRESULT E_FAIL = 0x80004005;
inline constexpr HRESULT E_UNEXPECTED = 0x8000FFFF;
inline constexpr HRESULT E_ACCESSDENIED = 0x80070005;
inline constexpr HRESULT E_OUTOFMEMORY = 0x8007000E;
inline constexpr HRESULT E_INVALIDARG = 0x80070057;
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = 0x80020001;
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = 0x80020003;
inline constexpr HRESULT DISP_E_TYPEMISMATCH = 0x80020005;
inline constexpr HRESULT DISP_E_UNKNOWNNAME = 0x80020006;
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = 0x8002000E;
inline constexpr HRESULT REGDB_E_CLASSNOTREG = 0x80040154;
inline constexpr HRESULT CO_E_CLASSSTRING = 0x800401F3;
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = 0x80040111;
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = 0x80080005;
inline constexpr HRESULT RPC_E_DISCONNECTED = 0x80010108;
inline constexpr HRESULT RPC_E_SERVERFAULT = 0x80010105;
// HRESULT_FROM_WIN32 of ERROR_MOD_NOT_FOUND and ERROR_PROC_NOT_FOUND.
inline constexpr HRESULT HRESULT_MOD_NOT_FOUND = 0x8007007E;
inline constexpr HRESULT HRESULT_PROC_NOT_FOUND = 0x8007007F;

// Only the top bit decides: S_OK and S_FALSE both succeed, so code that needs S_OK exactly must
// compare with it. Every constant from 0x80000000 up is a failure.
inline constexpr bool succeeded(HRESULT hr) { return (hr & 0x80000000u) == 0; }

}  // namespace sigvale::platform::objsrv
