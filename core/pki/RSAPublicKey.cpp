/*
 * Wraps an OpenSSL RSA public key loaded from PKCS#1 DER. verify hashes the data with digest and
 * passes the result, with a matching NID, to RSA_verify through verifyDigest; verifyHash skips the
 * hashing. Apart from init, bits and getAlg, each public method returns kRsaKeyEmpty until init
 * succeeds.
 */
#include "core/pki/RSAPublicKey.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Digest.h"

namespace sigvale {

uint32_t RSAPublicKey::init(const BinData& bytes) {
  // The key is released first so a failed init leaves none.
  rsa_.reset();
  if (bytes.empty()) return rc::kRsaNoKeyBytes;
  const unsigned char* p = bytes.buf();
  RSA* r = d2i_RSAPublicKey(nullptr, &p, long(bytes.len()));
  if (r == nullptr) return rc::kRsaKeyBad;
  rsa_.reset(r);
  return rc::kOk;
}

uint32_t RSAPublicKey::encrypt(const BinData& plain, BinData& cipher) {
  if (!rsa_) return rc::kRsaKeyEmpty;
  const int size = RSA_size(rsa_.get());
  if (size <= 0 || !cipher.resize(uint32_t(size))) return rc::kGenericFailure;
  static const unsigned char kEmpty = 0;
  // kEmpty gives OpenSSL a valid pointer for empty plaintext. PKCS#1 v1.5 padding takes at most
  // RSA_size minus 11 bytes: 245 bytes for a 2048-bit key of size 256.
  const int n = RSA_public_encrypt(int(plain.len()), plain.empty() ? &kEmpty : plain.buf(),
                                   cipher.buf(), rsa_.get(), RSA_PKCS1_PADDING);
  // Any result other than a full block, including -1 for an input that is too long, clears cipher.
  if (n != size) {
    cipher.clear();
    return rc::kGenericFailure;
  }
  return rc::kOk;
}

uint32_t RSAPublicKey::verifyDigest(int nid, const unsigned char* md, unsigned mdLen,
                                    const BinData& signature) const {
  if (signature.empty()) return rc::kGenericFailure;
  return RSA_verify(nid, md, mdLen, signature.buf(), signature.len(), rsa_.get()) == 1
             ? rc::kOk
             : rc::kGenericFailure;
}

uint32_t RSAPublicKey::verify(const BinData& data, uint32_t hashAlg, const BinData& signature) {
  if (!rsa_) return rc::kRsaKeyEmpty;
  if (hashAlg < alg::kHashReservedFirst || hashAlg > alg::kHashLast) return rc::kRsaHashUnsupported;
  BinData md;
  if (uint32_t code = digest(data, hashAlg, md); code != rc::kOk) return code;
  // Only two codes get their own NID; every other code in range is checked as SHA-1.
  const int nid = hashAlg == alg::kHashSha256 ? NID_sha256 : hashAlg == alg::kHashMd5 ? NID_md5 : NID_sha1;
  return verifyDigest(nid, md.buf(), md.len(), signature);
}

uint32_t RSAPublicKey::verifyDefault(const BinData& data, const BinData& signature) {
  return verify(data, alg::kHashSha1, signature);
}

uint32_t RSAPublicKey::verifyHash(const BinData& md, const BinData& signature) {
  if (!rsa_) return rc::kRsaKeyEmpty;
  // 32 bytes is the SHA-256 length, the only digest accepted here.
  if (md.len() != 32) return rc::kRsaHashUnsupported;
  return verifyDigest(NID_sha256, md.buf(), md.len(), signature);
}

uint32_t RSAPublicKey::getAlg() const { return rsa_ ? alg::kKeyRsaOther : alg::kKeyNone; }

uint32_t RSAPublicKey::getEncode(BinData& out) const {
  if (!rsa_) return rc::kRsaKeyEmpty;
  unsigned char* der = nullptr;
  const int n = i2d_RSAPublicKey(rsa_.get(), &der);
  if (n <= 0) return rc::kGenericFailure;
  const bool ok = out.assign(der, uint32_t(n));
  OPENSSL_free(der);
  return ok ? rc::kOk : rc::kGenericFailure;
}

int RSAPublicKey::bits() const { return rsa_ ? RSA_bits(rsa_.get()) : 0; }

}  // namespace sigvale
