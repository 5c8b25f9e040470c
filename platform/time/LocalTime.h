#pragma once
// The local wall-clock time (GetLocalTime stand-in).
#include <string>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* out);

// The local time now as "YYYY-MM-DD hh:mm:ss", the stamp the key-pair records carry.
std::u16string localTimeText();

}  // namespace sigvale::platform
