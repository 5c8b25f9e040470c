#pragma once
// CRLs made with `openssl ca -gencrl` from a hand-written CA database, as the independent peer of
// the CRL tests.
#include <string>
#include <vector>

#include "tests/support/OpenSslPki.h"

namespace sigvale::test {

struct RevokedSpec {
  std::string serialHex;  // as the database writes it, e.g. "A1" or "0123"
  std::string date;       // YYMMDDHHMMSSZ
};

struct CrlSpec {
  std::vector<RevokedSpec> revoked;
  std::string lastUpdate = "240101000000Z";
  std::string nextUpdate = "240108000000Z";
  std::string md = "sha256";  // RSA CAs only; SM2 CAs sign with SM3
};

// Writes name.crl (DER) signed by the CA `ca` (made by pki with caKey) and returns its bytes.
std::string makeCrl(const OpenSslPki& pki, const std::string& name, const std::string& ca, const KeySpec& caKey,
                    const CrlSpec& crlSpec);

}  // namespace sigvale::test
