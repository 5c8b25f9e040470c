#include "legacy/pki/LegacyDigest.h"

#include <openssl/evp.h>

#include "core/pki/sm/Sm3.h"

namespace sigvale::legacy {

namespace {
const char kSm3Oid[] = "1.2.156.10197.1.401";
const char kSm3ShortOid[] = "1.2.156.197.1.401";
const char kSha1Oid[] = "1.3.14.3.2.26";
}  // namespace

size_t digestLen(uint32_t hashCode) {
  switch (hashCode) {
    case code::kSm3:
    case code::kSm3WithZ:
    case code::kSha256:
      return 32;
    case code::kSha1:
      return 20;
    case code::kMd5:
      return 16;
    default:
      return 0;
  }
}

bool digest(const uint8_t* data, size_t len, uint32_t hashCode, Bytes& out) {
  out.clear();
  const EVP_MD* md = nullptr;
  switch (hashCode) {
    case code::kSm3:
      out.resize(sm::kSm3DigestLen);
      sm::sm3(data, len, out.data());
      return true;
    case code::kSha1:
      md = EVP_sha1();
      break;
    case code::kSha256:
      md = EVP_sha256();
      break;
    case code::kMd5:
      md = EVP_md5();
      break;
    default:
      return false;
  }
  out.resize(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_Digest(data, len, out.data(), &n, md, nullptr) != 1) {
    out.clear();
    return false;
  }
  out.resize(n);
  return true;
}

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
