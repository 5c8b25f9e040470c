#pragma once
// Certificates made at test time with OpenSSL (EC P-256 keys: quick to make).
#include <cstdint>
#include <string>
#include <vector>

namespace sigvale::test {

// A self-signed certificate with the given common name and serial number, DER encoded.
std::vector<uint8_t> makeCertificate(const std::string& commonName, long serial);

}  // namespace sigvale::test
