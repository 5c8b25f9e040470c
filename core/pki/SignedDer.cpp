/*
 * Finds the to-be-signed element of a signed DER structure by reading two ASN.1 headers: first the
 * outer SEQUENCE's, then the header of the first element inside it, whose full encoded length is
 * copied out.
 */
#include "core/pki/SignedDer.h"

#include <openssl/asn1.h>

namespace sigvale {

bool tbsPartOf(const BinData& der, BinData& out) {
  out.clear();
  const unsigned char* p = der.buf();
  long len = 0;
  int tag = 0;
  int cls = 0;
  if (der.empty() || (ASN1_get_object(&p, &len, &tag, &cls, der.len()) & 0x80) || tag != V_ASN1_SEQUENCE) return false;
  const unsigned char* tbs = p;
  const long remaining = static_cast<long>(der.len()) - (p - der.buf());
  if (ASN1_get_object(&p, &len, &tag, &cls, remaining) & 0x80) return false;
  // Header bytes (p - tbs) plus content length; for example, a 4-byte header over 500 content
  // bytes gives 504.
  const long tbsLen = (p - tbs) + len;
  return tbsLen > 0 && out.assign(tbs, static_cast<uint32_t>(tbsLen));
}

}  // namespace sigvale
