// Signing and decryption with a provider key. The provider speaks little-endian RSA and raw
// SM2 (r || s, X || Y || C3 || C2); callers see PKCS#1 octets and DER.
#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CspQuirks.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"
#include "platform/crypto/DigestHashAlg.h"

namespace sigvale {

using namespace platform;

namespace {

// Hash codes that callers pass as hashAlg; hashAlgId turns each one into the provider's ALG_ID.
constexpr uint32_t kHashSm3 = 0x21;
constexpr uint32_t kHashSha1 = 0x31;
constexpr uint32_t kHashSha256 = 0x32;
// A provider that now and then signs wrongly gets this many more tries.
constexpr int kSm2ReSigns = 3;

// A hash object destroyed when it goes out of scope.
class HashHandle final {
 public:
  // Owns one hash object. Copying is deleted so the handle is destroyed exactly once, and a failed
  // create leaves h_ at 0 so nothing is destroyed.
  HashHandle() = default;
  ~HashHandle() {
    if (h_ != 0) CryptDestroyHash(h_);
  }
  HashHandle(const HashHandle&) = delete;
  HashHandle& operator=(const HashHandle&) = delete;
  bool create(HCRYPTPROV prov, ALG_ID alg) { return CryptCreateHash(prov, alg, 0, 0, &h_) != FALSE; }
  HCRYPTHASH get() const { return h_; }

 private:
  HCRYPTHASH h_ = 0;
};

// Any other code maps to 0, which sign reports as rc::kCspPrivKeyHashUnsupported.
ALG_ID hashAlgId(uint32_t hashAlg) {
  switch (hashAlg) {
    case kHashSm3:
      return CALG_SM3;
    case kHashSha1:
      return CALG_SHA1;
    case kHashSha256:
      return CALG_SHA_256;
    default:
      return 0;
  }
}

}  // namespace

// Asks the provider for the signature size first, then signs into a buffer of that size and trims
// it to the returned length. For keys other than algorithm 17 the bytes are reversed from the
// provider's little-endian order (01 02 03 becomes 03 02 01); for algorithm 17 the raw r || s is
// converted to DER.
uint32_t CSPPrivateKey::signHashObject(HCRYPTHASH hash, BinData& signature) const {
  DWORD len = 0;
  if (!CryptSignHashW(hash, keySpec(), nullptr, 0, nullptr, &len)) return rc::kCspPrivKeySignFailed;
  BinData raw;
  if (!raw.resize(len)) return rc::kCspPrivKeySignFailed;
  if (!CryptSignHashW(hash, keySpec(), nullptr, 0, raw.buf(), &len)) return rc::kCspPrivKeySignFailed;
  raw.resize(len);
  if (getAlg() != 17) {
    raw.reverse();
    signature = std::move(raw);
    return rc::kOk;
  }
  return sm2SigRawToDer(raw, signature) ? rc::kOk : rc::kCspPrivKeySm2SigToDerFailed;
}

// Signs once, then verifies against data under SM3. Each failed check signs again, up to
// kSm2ReSigns times, so at most four signatures are made. A signing error ends the loop with that
// error's code.
uint32_t CSPPrivateKey::checkedSm2Sign(HCRYPTHASH hash, const BinData& data, BinData& signature) const {
  uint32_t code = signHashObject(hash, signature);
  for (int retry = 0; code == rc::kOk; ++retry) {
    if (publicKey_->verify(data, kHashSm3, signature) == rc::kOk) return rc::kOk;
    if (retry == kSm2ReSigns) return rc::kCspPrivKeySm2SigUnverifiable;
    code = signHashObject(hash, signature);
  }
  return code;
}

uint32_t CSPPrivateKey::sign(const BinData& data, uint32_t hashAlg, BinData& signature) {
  if (prov_ == 0 || key_ == 0) return rc::kCspPrivKeyNotOpen;
  const uint32_t keyAlg = getAlg();
  if (keyAlg == 0) return rc::kCspPrivKeyHashUnsupported;
  BinData toHash;
  // For key algorithm 17 the hashed input is the public key's default Z followed by data; for
  // other keys it is data alone.
  if (keyAlg == 17) {
    const auto* sm2 = dynamic_cast<const SM2PublicKey*>(publicKey_.get());
    if (sm2 == nullptr) return rc::kCspPrivKeySm2NoPublicKey;
    if (sm2->getDefaultZ(toHash) != rc::kOk || !toHash.append(data.buf(), data.len())) {
      return rc::kCspPrivKeySm2ZFailed;
    }
  } else if (!toHash.copyFrom(data)) {
    return rc::kCspPrivKeyHashDataFailed;
  }
  const ALG_ID alg = hashAlgId(hashAlg);
  if (alg == 0) return rc::kCspPrivKeyHashUnsupported;
  HashHandle hash;
  if (!hash.create(prov_, alg)) return rc::kCspPrivKeyCreateHashFailed;
  if (!CryptHashData(hash.get(), toHash.buf(), toHash.len(), 0)) return rc::kCspPrivKeyHashDataFailed;
  // Only providers named in the quirk table take the verify-and-retry path.
  if (keyAlg == 17 && provNeedsSm2SignCheck(info_.providerName)) return checkedSm2Sign(hash.get(), data, signature);
  return signHashObject(hash.get(), signature);
}

// Algorithm 17 signs with SM3 and 16 with SHA-1; any other key reports rc::kCspPrivKeyNotOpen.
uint32_t CSPPrivateKey::signDefault(const BinData& data, BinData& signature) {
  switch (getAlg()) {
    case 17:
      return sign(data, kHashSm3, signature);
    case 16:
      return sign(data, kHashSha1, signature);
    default:
      return rc::kCspPrivKeyNotOpen;
  }
}

uint32_t CSPPrivateKey::signHash(const BinData& digest, BinData& signature) {
  if (prov_ == 0 || key_ == 0) return rc::kCspPrivKeyNotOpen;
  // The key algorithm is looked up only for a 32-byte digest, where hashAlgForDigest uses it to
  // choose between SM3 and SHA-256; other lengths pass 0.
  const uint32_t keyAlg = digest.len() == 32 ? getAlg() : 0;
  const ALG_ID alg = hashAlgForDigest(digest.len(), keyAlg == 17);
  if (alg == 0) return rc::kCspPrivKeyDigestLength;
  // A 32-byte digest is SM3 or SHA-256 by the key's algorithm, so that must be known.
  if (digest.len() == 32 && keyAlg == 0) return rc::kCspPrivKeyHashUnsupported;
  HashHandle hash;
  if (!hash.create(prov_, alg)) return rc::kCspPrivKeyCreateHashFailed;
  // HP_HASHVAL puts the caller's digest in place of a computed hash, so the provider signs those
  // bytes as they are.
  if (!CryptSetHashParam(hash.get(), HP_HASHVAL, digest.buf(), 0)) return rc::kCspPrivKeySetHashFailed;
  return signHashObject(hash.get(), signature);
}

uint32_t CSPPrivateKey::decrypt(const BinData& cipher, BinData& plain) {
  if (prov_ == 0 || key_ == 0) return rc::kCspPrivKeyNotOpen;
  BinData buf;
  // SM2 ciphertext is converted from DER to the raw form; RSA ciphertext is copied and then
  // reversed to little-endian.
  if (getAlg() == 17) {
    if (!sm2CipherDerToRaw(cipher, buf)) return rc::kCspPrivKeySm2CipherBad;
  } else {
    if (!buf.copyFrom(cipher)) return rc::kGenericFailure;
    buf.reverse();
  }
  DWORD len = buf.len();
  // Decrypts in place as the final block; len comes back as the plaintext length, and the buffer
  // is trimmed to it.
  if (!CryptDecrypt(key_, 0, TRUE, 0, buf.buf(), &len)) return rc::kGenericFailure;
  buf.resize(len);
  plain = std::move(buf);
  return rc::kOk;
}

}  // namespace sigvale
