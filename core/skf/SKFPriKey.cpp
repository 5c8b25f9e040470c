/*
 * Adapts an open SKF container to the private-key interface: bind stores the container pointer,
 * every operation fails with its own code while none is bound, and signing reads the key type from
 * the token to choose between SM2 and RSA. SM2 results are converted between the token's fixed
 * blobs and DER through the blob helpers.
 */
#include "core/skf/SKFPriKey.h"

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Digest.h"
#include "core/pki/SM2PublicKey.h"
#include "core/skf/SkfBlobs.h"

namespace sigvale {

namespace {

constexpr uint32_t kAlgRsa = alg::kKeyRsaOther;
constexpr uint32_t kAlgSm2 = alg::kKeySm2;

}  // namespace

uint32_t SKFPriKey::bind(const SkfContainer* container) {
  if (!container) return rc::kSkfKeyNoContainer;
  container_ = container;
  return rc::kOk;
}

uint32_t SKFPriKey::getAlg() const {
  if (!container_) return 0;
  // Container types other than RSA and SM2, and a failed query (which reports 0), give 0, which
  // signHashAs refuses.
  switch (container_->keyType()) {
    case kSkfContainerRsa: return kAlgRsa;
    case kSkfContainerSm2: return kAlgSm2;
    default: return 0;
  }
}

std::unique_ptr<IPublicKey> SKFPriKey::getPublicKey() const {
  if (!container_) return nullptr;
  BinData blob;
  // The public key is always exported from the signature slot.
  if (container_->exportPublicKey(true, blob) != rc::kOk) return nullptr;
  return skfPublicKeyFromBlob(blob);
}

uint32_t SKFPriKey::signHash(const BinData& digest, BinData& signature) {
  signature.clear();
  if (!container_) return rc::kSkfKeyUnbound;
  return signHashAs(getAlg(), digest, signature);
}

uint32_t SKFPriKey::signHashAs(uint32_t alg, const BinData& digest, BinData& signature) {
  if (alg == kAlgSm2) {
    BinData blob;
    if (uint32_t rv = container_->sm2Sign(digest, blob)) return rv;
    return skfSm2SigBlobToDer(blob, signature);
  }
  if (alg == kAlgRsa) return container_->rsaSign(digest, signature);
  return rc::kSkfKeyTypeUnsupported;
}

uint32_t SKFPriKey::sign(const BinData& data, uint32_t hashAlg, BinData& signature) {
  signature.clear();
  if (!container_) return rc::kSkfKeyUnbound;
  BinData message;
  // The key type is asked of the token once per signature.
  const uint32_t alg = getAlg();
  // SM2 hashes Z, taken from the signature slot's public key, followed by the data; RSA hashes the
  // data alone. Either digest then goes to the token.
  if (alg == kAlgSm2) {
    std::unique_ptr<IPublicKey> pub = getPublicKey();
    auto* sm2 = dynamic_cast<SM2PublicKey*>(pub.get());
    if (!sm2) return rc::kSkfSm2NoPublicKey;
    if (sm2->getDefaultZ(message) != rc::kOk) return rc::kSkfSm2ZFailed;
    message.append(data.buf(), data.len());
  } else {
    message = data;
  }
  BinData hash;
  if (uint32_t rv = digest(message, hashAlg, hash)) return rv;
  return signHashAs(alg, hash, signature);
}

uint32_t SKFPriKey::signDefault(const BinData& data, BinData& signature) {
  // Picks SM3 for an SM2 key and SHA-1 for anything else, including an unbound container, which
  // sign then rejects.
  return sign(data, getAlg() == kAlgSm2 ? alg::kHashSm3 : alg::kHashSha1, signature);
}

uint32_t SKFPriKey::decrypt(const BinData& cipher, BinData& plain) {
  plain.clear();
  if (!container_) return rc::kGenericFailure;
  BinData blob;
  if (skfSm2CipherDerToBlob(cipher, blob) != rc::kOk) return rc::kGenericFailure;
  // The library's own code is not passed on: any refusal is one failure to the caller.
  return container_->prvKeyDecrypt(blob, plain) == rc::kOk ? rc::kOk : rc::kGenericFailure;
}

uint32_t SKFPriKey::reserved() { return rc::kSkfReservedOperation; }

}  // namespace sigvale
