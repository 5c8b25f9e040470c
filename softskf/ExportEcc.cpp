// SM2 entry points: key generation, envelope import, signing, verification, encryption and
// the container's private-key decryption.
#include <cstring>

#include "sm/Sm2.h"
#include "softskf/Boundary.h"
#include "softskf/ContainerAccess.h"
#include "softskf/EccBlobs.h"
#include "softskf/EnvelopeImport.h"
#include "softskf/PublicBlobs.h"

using namespace softskf;
namespace sm = sigvale::sm;

namespace {

// Pairs the raw 32-byte scalar with the loaded key. The destructor wipes `d`, which also covers
// early returns in the entry points.
struct PrivateKey {
  Bytes d;
  sm::Sm2PriKey key;
  ~PrivateKey() { wipe(d); }
};

// The slot's key, from the login's cache or unsealed (and then cached).
ULONG loadSealed(const ContainerScope& s, bool signSlot, std::shared_ptr<const PrivateKey>& out) {
  // Only SM2 containers qualify. RSA keys are unsealed by their own entry points and never go
  // through this cache.
  if (s.container.type != kContainerSm2) return SAR_KEYINFOTYPEERR;
  const Bytes& sealed = s.container.slot(signSlot).sealedPrivate;
  // The id includes the sealed bytes themselves, so a regenerated or imported key gets a new id
  // and an older cached key is never returned for it. For example, the id is "c1/sign/" followed
  // by the sealed bytes.
  std::string id = s.container.name + (signSlot ? "/sign/" : "/exchange/") + std::string(sealed.begin(), sealed.end());
  // cachedKey answers nullptr without a user login, so every call then unseals again.
  out = std::static_pointer_cast<const PrivateKey>(cachedKey(s.appHandle, id));
  if (out) return SAR_OK;
  auto k = std::make_shared<PrivateKey>();
  if (ULONG rv = unsealPrivate(s, signSlot, k->d)) return rv;
  // A scalar of the wrong length, or one the key object refuses, is reported as
  // SAR_KEYNOTFOUNTERR.
  if (k->d.size() != sm::kSm2PriLen || !k->key.load(k->d.data())) return SAR_KEYNOTFOUNTERR;
  // Only the loaded key stays in the cache entry, so the raw scalar is not kept alongside it.
  wipe(k->d);  // the loaded key holds it
  // If the login was cleared in the meantime, the key is not cached, but it is still returned for
  // this call.
  rememberKey(s.appHandle, id, k);
  out = k;
  return SAR_OK;
}

ULONG publicFromBlob(const ECCPUBLICKEYBLOB* blob, sm::Sm2PubKey& key) {
  Bytes xy;
  // A null blob, a blob sm2PublicFromBlob rejects, or a point the key refuses all give
  // SAR_INVALIDPARAMERR.
  if (!blob || !sm2PublicFromBlob(*blob, xy) || !key.load(xy.data())) return SAR_INVALIDPARAMERR;
  return SAR_OK;
}

ULONG privateFromBlob(const ECCPRIVATEKEYBLOB* blob, PrivateKey& out) {
  // The buffer is sized before any check, so whatever fieldValue writes is still wiped by the
  // PrivateKey destructor.
  out.d.resize(32);
  if (!blob || blob->BitLen != 256 || !fieldValue(blob->PrivateKey, out.d.data()) || !out.key.load(out.d.data()))
    return SAR_INVALIDPARAMERR;
  return SAR_OK;
}

ULONG signDigest(const sm::Sm2PriKey& key, const BYTE* digest, ULONG len, ECCSIGNATUREBLOB* sig) {
  // The input must already be a digest of kSm2DigestLen bytes, not the message. `sig` must not be
  // null, which callers check.
  if (len != sm::kSm2DigestLen) return SAR_INDATALENERR;
  uint8_t rs[64];
  if (!key.signDigest(digest, rs)) return SAR_FAIL;
  signatureToBlob(rs, *sig);
  return SAR_OK;
}

ULONG verifyDigest(const ECCPUBLICKEYBLOB* pub, const BYTE* digest, ULONG len, const ECCSIGNATUREBLOB* sig) {
  if (!digest || !sig) return SAR_INVALIDPARAMERR;
  if (len != sm::kSm2DigestLen) return SAR_INDATALENERR;
  sm::Sm2PubKey key;
  uint8_t rs[64];
  if (ULONG rv = publicFromBlob(pub, key)) return rv;
  // A malformed signature blob and a wrong signature both answer SAR_FAIL. Only a bad public key
  // answers SAR_INVALIDPARAMERR.
  return signatureFromBlob(*sig, rs) && key.verifyDigest(digest, rs) ? SAR_OK : SAR_FAIL;
}

// Decrypts a cipher blob into the caller's buffer (two-call size query on the plain length).
ULONG decryptBlob(const sm::Sm2PriKey& key, const ECCCIPHERBLOB& blob, BYTE* out, ULONG* outLen) {
  Bytes raw, plain;
  // A blob that does not parse answers SAR_INDATAERR. A failed decryption answers
  // SAR_HASHNOTEQUALERR, which SKF_PrvKeyDecrypt reads as the signal to try another slot.
  if (!cipherFromBlob(blob, raw)) return SAR_INDATAERR;
  if (!key.decrypt(raw.data(), raw.size(), plain)) return SAR_HASHNOTEQUALERR;
  ULONG rv = copyOut(plain.data(), plain.size(), out, outLen);
  // The plaintext is wiped whatever copyOut answered, including a size query.
  wipe(plain);
  return rv;
}

}  // namespace

SOFTSKF_EXPORT ULONG SKF_GenECCKeyPair(HCONTAINER hContainer, ULONG ulAlgId, ECCPUBLICKEYBLOB* pBlob) {
  return guarded([&]() -> ULONG {
    if (!pBlob) return SAR_INVALIDPARAMERR;
    if (ulAlgId != SGD_SM2_1) return SAR_NOTSUPPORTYETERR;
    return withContainer(hContainer, true, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      // Empty and SM2 containers are accepted, and an empty container becomes SM2 here. Only the
      // signature slot is replaced, and the exchange slot is left as it was.
      if (s.container.type == kContainerRsa) return SAR_KEYINFOTYPEERR;
      PrivateKey k;
      k.d.resize(sm::kSm2PriLen);
      if (!k.key.generate() || !k.key.exportPrivate(k.d.data())) return SAR_FAIL;
      Bytes pub(k.key.pub().xy(), k.key.pub().xy() + sm::kSm2PointLen);
      Bytes sealed = sealPrivate(s, true, k.d);
      // The container is changed only after sealing succeeded, so a failure leaves it as it was.
      if (sealed.empty()) return SAR_FAIL;
      s.container.type = kContainerSm2;
      s.container.sign = KeySlot{pub, sealed, {}};  // a new key pair voids the old certificate
      s.save = true;
      sm2PublicBlob(pub, *pBlob);
      return SAR_OK;
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_ImportECCKeyPair(HCONTAINER hContainer, PENVELOPEDKEYBLOB pEnvelopedKeyBlob) {
  return guarded([&]() -> ULONG {
    if (!pEnvelopedKeyBlob) return SAR_INVALIDPARAMERR;
    return withContainer(hContainer, true, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      // The envelope is opened with the raw signature key, unsealed for this call only.
      if (s.container.type != kContainerSm2) return SAR_KEYINFOTYPEERR;
      PrivateKey sign;
      if (ULONG rv = unsealPrivate(s, true, sign.d)) return rv;
      Bytes d, pub;
      ULONG rv = openEnvelope(*pEnvelopedKeyBlob, sign.d, d, pub);
      // Sealing is tried only when the envelope opened. `d` is then wiped on every path before the
      // error checks.
      Bytes sealed = rv == SAR_OK ? sealPrivate(s, false, d) : Bytes{};
      wipe(d);
      if (rv) return rv;
      if (sealed.empty()) return SAR_FAIL;
      // Replaces the exchange slot, including any certificate it held.
      s.container.exchange = KeySlot{pub, sealed, {}};
      s.save = true;
      return SAR_OK;
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_ECCSignData(HCONTAINER hContainer, BYTE* pbData, ULONG ulDataLen,
                                     PECCSIGNATUREBLOB pSignature) {
  return guarded([&]() -> ULONG {
    if (!pbData || !pSignature) return SAR_INVALIDPARAMERR;
    // A read-only transaction suffices because the key is only read. `ulDataLen` must equal the
    // digest length.
    return withContainer(hContainer, false, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      std::shared_ptr<const PrivateKey> k;
      if (ULONG rv = loadSealed(s, true, k)) return rv;
      return signDigest(k->key, pbData, ulDataLen, pSignature);
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_ECCVerify(DEVHANDLE, ECCPUBLICKEYBLOB* pECCPubKeyBlob, BYTE* pbData, ULONG ulDataLen,
                                   PECCSIGNATUREBLOB pSignature) {
  // The device handle is ignored. This entry point and SKF_ExtECCVerify run the same check.
  return guarded([&] { return verifyDigest(pECCPubKeyBlob, pbData, ulDataLen, pSignature); });
}

SOFTSKF_EXPORT ULONG SKF_ExtECCVerify(DEVHANDLE, ECCPUBLICKEYBLOB* pECCPubKeyBlob, BYTE* pbData, ULONG ulDataLen,
                                      PECCSIGNATUREBLOB pSignature) {
  return guarded([&] { return verifyDigest(pECCPubKeyBlob, pbData, ulDataLen, pSignature); });
}

SOFTSKF_EXPORT ULONG SKF_ExtECCSign(DEVHANDLE, ECCPRIVATEKEYBLOB* pECCPriKeyBlob, BYTE* pbData, ULONG ulDataLen,
                                    PECCSIGNATUREBLOB pSignature) {
  return guarded([&]() -> ULONG {
    // The key comes from the caller's blob, so no container or login is involved. `k` wipes the
    // scalar on return.
    PrivateKey k;
    if (!pbData || !pSignature) return SAR_INVALIDPARAMERR;
    if (ULONG rv = privateFromBlob(pECCPriKeyBlob, k)) return rv;
    return signDigest(k.key, pbData, ulDataLen, pSignature);
  });
}

// The caller's blob must hold 164 bytes plus the plaintext length.
SOFTSKF_EXPORT ULONG SKF_ExtECCEncrypt(DEVHANDLE, ECCPUBLICKEYBLOB* pECCPubKeyBlob, BYTE* pbPlainText,
                                       ULONG ulPlainTextLen, PECCCIPHERBLOB pCipherText) {
  return guarded([&]() -> ULONG {
    // Zero-length plaintext is refused. kMaxSm2Plain bounds the rest.
    if (!pbPlainText || !pCipherText || ulPlainTextLen == 0) return SAR_INVALIDPARAMERR;
    if (ulPlainTextLen > kMaxSm2Plain) return SAR_INDATALENERR;
    sm::Sm2PubKey key;
    if (ULONG rv = publicFromBlob(pECCPubKeyBlob, key)) return rv;
    Bytes raw;
    if (!key.encrypt(pbPlainText, ulPlainTextLen, raw)) return SAR_FAIL;
    cipherToBlob(raw, *pCipherText);
    return SAR_OK;
  });
}

SOFTSKF_EXPORT ULONG SKF_ExtECCDecrypt(DEVHANDLE, ECCPRIVATEKEYBLOB* pECCPriKeyBlob, PECCCIPHERBLOB pCipherText,
                                       BYTE* pbPlainText, ULONG* pulPlainTextLen) {
  return guarded([&]() -> ULONG {
    PrivateKey k;
    if (!pCipherText || !pulPlainTextLen) return SAR_INVALIDPARAMERR;
    if (ULONG rv = privateFromBlob(pECCPriKeyBlob, k)) return rv;
    return decryptBlob(k.key, *pCipherText, pbPlainText, pulPlainTextLen);
  });
}

// ulKeySpec follows the platform's key-spec numbering: 1 selects the exchange (encryption)
// pair, 2 the signature pair. Containers holding a single pair keep it in the signature slot,
// so the exchange selector falls back to it when the exchange slot is empty or the ciphertext
// was not made for it (the SM3 check of the ciphertext tells the two apart reliably).
SOFTSKF_EXPORT ULONG SKF_PrvKeyDecrypt(HCONTAINER hContainer, ULONG ulKeySpec, PECCCIPHERBLOB pCipherText,
                                       BYTE* pbData, ULONG* pulDataLen) {
  return guarded([&]() -> ULONG {
    if (!pCipherText || !pulDataLen) return SAR_INVALIDPARAMERR;
    if (ulKeySpec != kKeySpecExchange && ulKeySpec != kKeySpecSignature) return SAR_INVALIDPARAMERR;
    return withContainer(hContainer, false, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      ULONG rv = SAR_KEYNOTFOUNTERR;
      // With the exchange spec, the exchange slot is tried first and then the signature slot. With
      // the signature spec, only the signature slot is tried. Example: the exchange spec, with a
      // ciphertext made for the signature key, gets SAR_HASHNOTEQUALERR from the exchange slot and
      // then decrypts with the signature slot.
      for (bool signSlot : {false, true}) {
        if (!signSlot && ulKeySpec != kKeySpecExchange) continue;
        if (!s.container.slot(signSlot).hasKey()) continue;
        std::shared_ptr<const PrivateKey> k;
        // A key that fails to load ends the call at once, without trying the other slot.
        if ((rv = loadSealed(s, signSlot, k))) return rv;
        rv = decryptBlob(k->key, *pCipherText, pbData, pulDataLen);
        if (rv != SAR_HASHNOTEQUALERR) return rv;
      }
      // This is SAR_KEYNOTFOUNTERR when no tried slot holds a key, otherwise the last slot's
      // SAR_HASHNOTEQUALERR.
      return rv;
    });
  });
}
