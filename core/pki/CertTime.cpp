#include "core/pki/CertTime.h"

#include <ctime>

namespace sigvale {

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t asn1TimeToEpoch(const ASN1_TIME* t) {
  if (t == nullptr) return 0;
  // The library's parser reads both forms, drops fractions and folds an offset into UTC;
  // the calendar arithmetic below never consults the machine's time zone.
  struct tm tm {};
  if (ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  const int64_t days = daysFromCivil(int64_t(tm.tm_year) + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday));
  return days * 86400 + int64_t(tm.tm_hour) * 3600 + int64_t(tm.tm_min) * 60 + tm.tm_sec;
}

}  // namespace sigvale
