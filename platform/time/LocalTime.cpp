/*
 * Fills the platform-style SYSTEMTIME from the system clock, broken down in the local time zone,
 * and formats it as text. localTimeText reads the time through GetLocalTime, so both share one
 * reading path.
 */
#include "platform/time/LocalTime.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace sigvale::platform {

void GetLocalTime(SYSTEMTIME* out) {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm tm{};
  const time_t secs = now.tv_sec;
  // localtime_r fills the caller's tm rather than shared static storage.
  localtime_r(&secs, &tm);
  out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out->wDay = static_cast<uint16_t>(tm.tm_mday);
  out->wHour = static_cast<uint16_t>(tm.tm_hour);
  out->wMinute = static_cast<uint16_t>(tm.tm_min);
  out->wSecond = static_cast<uint16_t>(tm.tm_sec);
  // Milliseconds come from the same reading: 123456 microseconds gives 123.
  out->wMilliseconds = static_cast<uint16_t>(now.tv_usec / 1000);
}

std::u16string localTimeText() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

}  // namespace sigvale::platform
