#pragma once
// Digests by legacy hash code (SM3, SHA-1, SHA-256, MD5) and their PKCS#7 object identifiers.
#include <cstddef>
#include <string>
#include "legacy/pki/LegacyAlg.h"

namespace sigvale::legacy {

// False for codes without a digest (34 needs a key and is refused); else out holds the digest.
bool digest(const uint8_t* data, size_t len, uint32_t hashCode, Bytes& out);
inline bool digest(const Bytes& data, uint32_t hashCode, Bytes& out) {
  return digest(data.data(), data.size(), hashCode, out);
}
// Output length of a code of the table (34 counts as SM3), 0 for others.
size_t digestLen(uint32_t hashCode);
// Dotted OID used in PKCS#7 messages: SM3 for 33 and 34, SHA-1 for 49; "" for the others.
std::string digestOid(uint32_t hashCode);
// Back from a SignerInfo's digest algorithm: SM3 (including the short form "1.2.156.197.1.401"
// some peers write) gives 33, SHA-1 49, anything else 0.
uint32_t digestCodeFromOid(const std::string& dottedOid);

}  // namespace sigvale::legacy
