/*
 * Keeps one last-error value per thread, starting at ERROR_SUCCESS.
 */
#include "platform/win/WinTypes.h"

namespace sigvale::platform {

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

}  // namespace sigvale::platform
