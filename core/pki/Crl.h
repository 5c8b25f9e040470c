#pragma once
// A certificate revocation list: owner of one parsed X509_CRL or nothing, with its signature check
// and the "crlInfo" JSON object.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/Json.h"
#include "core/pki/Cert.h"
#include "core/pki/DistinguishedName.h"
#include "core/pki/OsslPtr.h"

namespace sigvale {

using X509CrlPtr = OsslPtr<X509_CRL, X509_CRL_free>;

struct RevokedEntry {
  std::u16string serialNumber;  // upper-case hex without leading zero bytes, "0" for zero
  int64_t revocationDate = 0;   // seconds since 1970-01-01 00:00:00 UTC
};

class Crl final {
 public:
  // Decodes one DER CRL; kCrlBadDer when the bytes are not one.
  uint32_t init(const BinData& der);
  bool empty() const { return !crl_; }

  uint32_t getB64(std::string& out) const;
  uint32_t getB64(std::u16string& out) const;
  uint32_t getIssuer(DistinguishedName& out) const;
  // thisUpdate; -1 when empty.
  int64_t getLastUpdate() const;
  // nextUpdate; -1 when empty, 0 when the CRL has no nextUpdate.
  int64_t getNextUpdate() const;
  // In encoded order; an empty list when nothing is revoked.
  uint32_t getRevokedList(std::vector<RevokedEntry>& out) const;
  // Checks the CRL's signature with the issuer's public key: 0 when valid, 0xFFFFFFFF when not.
  uint32_t verifyBy(const Cert& issuer) const;

 private:
  // The DER TBSCertList exactly as it was received.
  uint32_t tbsBytes(BinData& out) const;

  X509CrlPtr crl_;
};

// "lastUpdate", "nextUpdate", "issuer", then "b64" when needB64 and "revokedInfoList" when
// needRevoked; times as the low 32 bits.
void writeCrlInfo(JsonWriter& w, const Crl& crl, bool needRevoked, bool needB64);

}  // namespace sigvale
