/*
 * Computes digests by hash code. hashLen fixes the output size, digest fills it using SM3 or an
 * OpenSSL context hash, and hashOid names the digest algorithm. SM3 with Z is sized and named here
 * but not computed.
 */
#include "core/pki/Digest.h"

#include <openssl/md5.h>
#include <openssl/sha.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "sm/Sm3.h"

namespace sigvale {

int hashLen(uint32_t hashAlg) {
  switch (hashAlg) {
    case alg::kHashSm3:
    case alg::kHashSm3WithZ:
    case alg::kHashSha256:
      return 32;
    case alg::kHashSha1:
      return 20;
    case alg::kHashMd5:
      return 16;
    default:
      return -1;
  }
}

const char* hashOid(uint32_t hashAlg) {
  switch (hashAlg) {
    case alg::kHashSm3:
    case alg::kHashSm3WithZ:
      return "1.2.156.10197.1.401";
    case alg::kHashSha1:
      return "1.3.14.3.2.26";
    case alg::kHashSha256:
      return "2.16.840.1.101.3.4.2.1";
    case alg::kHashMd5:
      return "1.2.840.113549.2.5";
    default:
      return "";
  }
}

uint32_t digest(const void* data, size_t len, uint32_t hashAlg, BinData& out) {
  // Codes outside the hash range are refused before any length lookup.
  if (hashAlg < alg::kHashFirst || hashAlg > alg::kHashLast) return rc::kDigestBadCode;
  // The Z variant mixes in a value taken from the signer's key, and this function has no key to
  // take it from.
  if (hashAlg == alg::kHashSm3WithZ) return rc::kDigestNeedsKey;
  const int n = hashLen(hashAlg);
  // A code inside the range with no known length, or a failed resize, ends here.
  if (n < 0 || !out.resize(uint32_t(n))) return rc::kDigestNoLength;
  auto* in = static_cast<const unsigned char*>(data);
  static const unsigned char kEmpty = 0;
  // Only the pointer is replaced; len is passed on as given.
  if (in == nullptr) in = &kEmpty;  // empty input: the one-shot functions want a pointer
  bool ok = true;
  switch (hashAlg) {
    case alg::kHashSm3:
      sm::sm3(in, len, out.buf());
      break;
    // The context functions, not the one-shot ones: OpenSSL 3's one-shots look the algorithm up
    // by name on every call, which costs more than hashing a signature's worth of bytes.
    case alg::kHashSha1: {
      SHA_CTX c;
      ok = SHA1_Init(&c) == 1 && SHA1_Update(&c, in, len) == 1 && SHA1_Final(out.buf(), &c) == 1;
      break;
    }
    case alg::kHashSha256: {
      SHA256_CTX c;
      ok = SHA256_Init(&c) == 1 && SHA256_Update(&c, in, len) == 1 && SHA256_Final(out.buf(), &c) == 1;
      break;
    }
    case alg::kHashMd5: {
      MD5_CTX c;
      ok = MD5_Init(&c) == 1 && MD5_Update(&c, in, len) == 1 && MD5_Final(out.buf(), &c) == 1;
      break;
    }
  }
  // On failure out is cleared, so no partial digest reaches the caller.
  if (!ok) {
    out.clear();
    return rc::kDigestFailed;
  }
  return rc::kOk;
}

uint32_t digest(const BinData& data, uint32_t hashAlg, BinData& out) {
  return digest(data.buf(), data.len(), hashAlg, out);
}

}  // namespace sigvale
