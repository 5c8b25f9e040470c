#include "legacy/pki/LegacyDigest.h"

#include "core/gateway/ResultCodes.h"
#include "core/pki/Digest.h"

namespace sigvale::legacy {

namespace {
const char kSm3Oid[] = "1.2.156.10197.1.401";
const char kSm3ShortOid[] = "1.2.156.197.1.401";
const char kSha1Oid[] = "1.3.14.3.2.26";
}  // namespace

size_t digestLen(uint32_t hashCode) {
  const int n = hashLen(hashCode);
  return n > 0 ? size_t(n) : 0;
}

// The digests are the core library's: same codes, same refusals (34 needs a key).
bool digest(const uint8_t* data, size_t len, uint32_t hashCode, Bytes& out) {
  out.clear();
  BinData md;
  if (len > UINT32_MAX || sigvale::digest(data, len, hashCode, md) != rc::kOk) return false;
  out.assign(md.buf(), md.buf() + md.len());
  return true;
}

// Unlike the core table, SHA-256 and MD5 have no OID here: the legacy messages cannot carry them.
std::string digestOid(uint32_t hashCode) {
  if (hashCode == code::kSm3 || hashCode == code::kSm3WithZ) return kSm3Oid;
  if (hashCode == code::kSha1) return kSha1Oid;
  return "";
}

uint32_t digestCodeFromOid(const std::string& dottedOid) {
  if (dottedOid == kSm3Oid || dottedOid == kSm3ShortOid) return code::kSm3;
  if (dottedOid == kSha1Oid) return code::kSha1;
  return 0;
}

}  // namespace sigvale::legacy
