#pragma once
// ASN.1 certificate times as seconds since 1970-01-01 00:00:00 UTC, whatever the local time zone.
#include <openssl/asn1.h>

#include <cstdint>

namespace sigvale {

// UTCTime or GeneralizedTime, fractions ignored, an explicit +hhmm/-hhmm offset applied;
// 0 when the time does not decode.
int64_t asn1TimeToEpoch(const ASN1_TIME* t);

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);

}  // namespace sigvale
