/*
 * Wraps a private key held by a platform crypto provider. open acquires the provider context and
 * the user key, close and the destructor release both, and the signing, decryption and public-key
 * methods use those handles. A key given to attachPublicKey takes the place of what getAlg and
 * getPublicKey would read from the provider. Signing hashes through a provider hash object owned
 * by HashGuard, then signs it with the stored key spec.
 */
#include "legacy/pki/CSPPrivateKey.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "legacy/pki/RSAPublicKey.h"
#include "legacy/pki/SM2PublicKey.h"
#include "platform/crypto/DigestHashAlg.h"

namespace sigvale::legacy {

using namespace sigvale::platform;

namespace {

bool isSm2AlgId(uint32_t algId) {
  // These four SM2 algorithm ids count as SM2; getAlg reads every other id as RSA.
  return algId == CALG_SM2_OTHER1 || algId == CALG_SM2_SIGN || algId == CALG_SM2_OTHER2 || algId == CALG_SM2_KEYX;
}

// A hash object of the provider, destroyed with this guard.
struct HashGuard {
  HCRYPTHASH h = 0;
  ~HashGuard() {
    if (h != 0) CryptDestroyHash(h);
  }
};

// RSA PUBLICKEYBLOB ({6,2,0,0,alg} {"RSA1", bits, exponent} modulus, little-endian) to DER
// RSAPublicKey. Only the 1024- and 2048-bit sizes are taken.
bool rsaBlobToDer(const Bytes& blob, Bytes& der) {
  // The size is 20 header bytes plus the modulus: 148 gives a 128-byte modulus and 276 a 256-byte
  // one.
  if (blob.size() != 148 && blob.size() != 276) return false;
  const size_t modLen = blob.size() - 20;
  Bytes exp(blob.begin() + 16, blob.begin() + 20), mod(blob.begin() + 20, blob.end());
  // The blob holds little-endian numbers and BN_bin2bn reads big-endian, so both are reversed
  // first.
  std::reverse(exp.begin(), exp.end());
  std::reverse(mod.begin(), mod.end());
  RSA* rsa = RSA_new();
  BIGNUM* n = BN_bin2bn(mod.data(), int(modLen), nullptr);
  BIGNUM* e = BN_bin2bn(exp.data(), int(exp.size()), nullptr);
  // On success RSA_set0_key takes ownership of n and e; on failure each is freed here, and BN_free
  // and RSA_free accept null.
  if (rsa == nullptr || n == nullptr || e == nullptr || RSA_set0_key(rsa, n, e, nullptr) != 1) {
    BN_free(n);
    BN_free(e);
    RSA_free(rsa);
    return false;
  }
  unsigned char* out = nullptr;
  const int len = i2d_RSAPublicKey(rsa, &out);
  RSA_free(rsa);
  if (len <= 0) return false;
  der.assign(out, out + len);
  OPENSSL_free(out);
  return true;
}

}  // namespace

CSPPrivateKey::~CSPPrivateKey() { close(); }

void CSPPrivateKey::close() {
  if (key_ != 0) CryptDestroyKey(key_);
  if (prov_ != 0) CryptReleaseContext(prov_, 0);
  key_ = 0;
  prov_ = 0;
}

bool CSPPrivateKey::open(const std::u16string& provName, uint32_t provType, const std::u16string& container,
                         uint32_t keySpec) {
  // Closing first means a reopen releases the previous handles; keySpec is kept for
  // signHashObject.
  close();
  keySpec_ = keySpec;
  if (!CryptAcquireContextW(&prov_, container.c_str(), provName.c_str(), provType, 0)) {
    prov_ = 0;
    return false;
  }
  if (!CryptGetUserKey(prov_, keySpec, &key_)) {
    key_ = 0;
    close();
    return false;
  }
  return true;
}

void CSPPrivateKey::attachPublicKey(const IPublicKey& key) { attached_ = key.clone(); }

bool CSPPrivateKey::decrypt(const Bytes& cipher, Bytes& plain) {
  plain.clear();
  if (key_ == 0 || cipher.empty()) return false;
  // CryptDecrypt works in place with the final flag set and shrinks len to the plaintext length.
  Bytes buf = cipher;
  DWORD len = DWORD(buf.size());
  if (!CryptDecrypt(key_, 0, TRUE, 0, buf.data(), &len)) return false;
  buf.resize(std::min<size_t>(len, buf.size()));
  plain = std::move(buf);
  return true;
}

bool CSPPrivateKey::signHashObject(HCRYPTHASH hash, Bytes& signature) const {
  DWORD len = 0;
  // Two calls: the first asks for the signature length, and the second fills a buffer of that
  // size.
  if (!CryptSignHashW(hash, keySpec_, nullptr, 0, nullptr, &len) || len == 0) return false;
  Bytes sig(len);
  if (!CryptSignHashW(hash, keySpec_, nullptr, 0, sig.data(), &len)) return false;
  sig.resize(std::min<size_t>(len, sig.size()));
  signature = std::move(sig);
  return true;
}

bool CSPPrivateKey::sign(const Bytes& data, uint32_t hashCode, Bytes& signature) {
  signature.clear();
  const uint32_t family = getAlg();
  if (key_ == 0 || family == 0) return false;
  // The legacy signer hashed every code but 33 with SHA-1, so a request for SHA-256 or MD5 got a
  // SHA-1 signature under the wrong label, and an SM2 default signature (34) could never verify.
  // Each code now gets its own digest.
  ALG_ID alg = 0;
  switch (hashCode) {
    case code::kSm3:
      alg = CALG_SM3;
      break;
    case code::kSm3WithZ:
      // kSm3WithZ hashes with SM3 only for an SM2 key; on an RSA key it falls back to SHA-1.
      alg = family == code::kSm2 ? CALG_SM3 : CALG_SHA1;
      break;
    case code::kSha1:
      alg = CALG_SHA1;
      break;
    case code::kSha256:
      alg = CALG_SHA_256;
      break;
    case code::kMd5:
      alg = CALG_MD5;
      break;
    default:
      return false;
  }
  Bytes input;
  // For SM2 the public key's default Z value goes before the data, so the digest covers Z || data.
  if (family == code::kSm2) {
    const std::unique_ptr<IPublicKey> pub = getPublicKey();
    if (!pub || pub->getAlg() != code::kSm2 || !static_cast<const SM2PublicKey&>(*pub).defaultZ(input)) return false;
  }
  input.insert(input.end(), data.begin(), data.end());
  HashGuard hash;
  if (!CryptCreateHash(prov_, alg, 0, 0, &hash.h) ||
      !CryptHashData(hash.h, input.empty() ? nullptr : input.data(), DWORD(input.size()), 0))
    return false;
  return signHashObject(hash.h, signature);
}

bool CSPPrivateKey::signDefault(const Bytes& data, Bytes& signature) { return sign(data, code::kSm3WithZ, signature); }

bool CSPPrivateKey::signHash(const Bytes& digest, Bytes& signature) {
  signature.clear();
  if (key_ == 0) return false;
  // As first built this set the value and destroyed the hash without signing; callers asked for a
  // signature of a digest they had computed, so the value is signed.
  const ALG_ID alg = hashAlgForDigest(digest.size(), digest.size() == 32 && getAlg() == code::kSm2);
  if (alg == 0) return false;
  HashGuard hash;
  // HP_HASHVAL installs the caller's digest as the hash value, so no data is hashed before
  // signing.
  if (!CryptCreateHash(prov_, alg, 0, 0, &hash.h) || !CryptSetHashParam(hash.h, HP_HASHVAL, digest.data(), 0))
    return false;
  return signHashObject(hash.h, signature);
}

uint32_t CSPPrivateKey::getAlg() const {
  if (attached_) return attached_->getAlg();
  if (key_ == 0) return 0;
  DWORD algId = 0, len = sizeof algId;
  if (!CryptGetKeyParam(key_, KP_ALGID, reinterpret_cast<BYTE*>(&algId), &len, 0)) return 0;
  return isSm2AlgId(algId) ? code::kSm2 : code::kRsa;
}

std::unique_ptr<IPublicKey> CSPPrivateKey::getPublicKey() const {
  if (attached_) return attached_->clone();
  if (key_ == 0) return nullptr;
  DWORD len = 0;
  if (!CryptExportKey(key_, 0, PUBLICKEYBLOB, 0, nullptr, &len) || len == 0) return nullptr;
  Bytes blob(len);
  if (!CryptExportKey(key_, 0, PUBLICKEYBLOB, 0, blob.data(), &len)) return nullptr;
  blob.resize(std::min<size_t>(len, blob.size()));
  std::unique_ptr<IPublicKey> out;
  Bytes enc;
  // An SM2 blob is loaded as exported; an RSA blob must first be turned into DER by rsaBlobToDer.
  if (getAlg() == code::kSm2) {
    out = std::make_unique<SM2PublicKey>();
    enc = std::move(blob);
  } else {
    out = std::make_unique<RSAPublicKey>();
    if (!rsaBlobToDer(blob, enc)) return nullptr;
  }
  if (!out->load(enc)) return nullptr;
  return out;
}

}  // namespace sigvale::legacy
