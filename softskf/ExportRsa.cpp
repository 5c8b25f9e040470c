// RSA key entry points, public key export and certificates.
#include "softskf/Boundary.h"
#include "softskf/ContainerAccess.h"
#include "softskf/PublicBlobs.h"
#include "softskf/RsaKeys.h"

using namespace softskf;

namespace {
// Upper bound in bytes on an imported certificate.
constexpr size_t kMaxCertLen = 16384;
}

SOFTSKF_EXPORT ULONG SKF_GenExtRSAKey(DEVHANDLE, ULONG, RSAPRIVATEKEYBLOB*) { return SAR_NOTSUPPORTYETERR; }

SOFTSKF_EXPORT ULONG SKF_GenRSAKeyPair(HCONTAINER hContainer, ULONG ulBitsLen, RSAPUBLICKEYBLOB* pBlob) {
  return guarded([&]() -> ULONG {
    if (!pBlob) return SAR_INVALIDPARAMERR;
    return withContainer(hContainer, true, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      // Empty and RSA containers are accepted. Whether `ulBitsLen` is valid is left to
      // rsaGenerate.
      if (s.container.type == kContainerSm2) return SAR_KEYINFOTYPEERR;
      Bytes pub, priv;
      ULONG rv = rsaGenerate(ulBitsLen, pub, priv);
      RSAPUBLICKEYBLOB blob;
      if (rv == SAR_OK) rv = rsaPublicBlob(pub, blob);
      // The public blob is built and the private key sealed before the container is touched, so
      // any failure leaves it as it was. `priv` is wiped on every path.
      Bytes sealed = rv == SAR_OK ? sealPrivate(s, true, priv) : Bytes{};
      wipe(priv);
      if (rv) return rv;
      if (sealed.empty()) return SAR_FAIL;
      s.container.type = kContainerRsa;
      s.container.sign = KeySlot{pub, sealed, {}};  // a new key pair voids the old certificate
      s.save = true;
      *pBlob = blob;
      return SAR_OK;
    });
  });
}

// Importing a wrapped RSA pair is not offered.
SOFTSKF_EXPORT ULONG SKF_ImportRSAKeyPair(HCONTAINER, ULONG, BYTE*, ULONG, BYTE*, ULONG) {
  return SAR_NOTSUPPORTYETERR;
}

SOFTSKF_EXPORT ULONG SKF_RSASignData(HCONTAINER hContainer, BYTE* pbData, ULONG ulDataLen, BYTE* pbSignature,
                                     ULONG* pulSignLen) {
  return guarded([&]() -> ULONG {
    if (!pbData || !pulSignLen) return SAR_INVALIDPARAMERR;
    return withContainer(hContainer, false, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      if (s.container.type != kContainerRsa) return SAR_KEYINFOTYPEERR;
      Bytes priv, sig;
      // The private key is unsealed on each call. No cache is used for RSA.
      ULONG rv = unsealPrivate(s, true, priv);
      if (rv == SAR_OK) rv = rsaSign(priv, pbData, ulDataLen, sig);
      wipe(priv);
      // The signature is returned through copyOut, which reports its length in `pulSignLen`.
      return rv ? rv : copyOut(sig.data(), sig.size(), pbSignature, pulSignLen);
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_RSAVerify(DEVHANDLE, RSAPUBLICKEYBLOB* pRSAPubKeyBlob, BYTE* pbData, ULONG ulDataLen,
                                   BYTE* pbSignature, ULONG ulSignLen) {
  return guarded([&]() -> ULONG {
    if (!pRSAPubKeyBlob || !pbData || !pbSignature) return SAR_INVALIDPARAMERR;
    // The device handle is ignored. The blob, the data and the signature are all checked by
    // rsaVerify.
    return rsaVerify(*pRSAPubKeyBlob, pbData, ulDataLen, pbSignature, ulSignLen);
  });
}

SOFTSKF_EXPORT ULONG SKF_RSAExportSessionKey(HCONTAINER, ULONG, RSAPUBLICKEYBLOB*, BYTE*, ULONG*, HANDLE*) {
  return SAR_NOTSUPPORTYETERR;
}
SOFTSKF_EXPORT ULONG SKF_ExtRSAPubKeyOperation(DEVHANDLE, RSAPUBLICKEYBLOB*, BYTE*, ULONG, BYTE*, ULONG*) {
  return SAR_NOTSUPPORTYETERR;
}
SOFTSKF_EXPORT ULONG SKF_ExtRSAPriKeyOperation(DEVHANDLE, RSAPRIVATEKEYBLOB*, BYTE*, ULONG, BYTE*, ULONG*) {
  return SAR_NOTSUPPORTYETERR;
}

// PKCS#1 v1.5 decryption with the container's RSA key of the exchange slot, or of the
// signature slot when the container holds a single pair.
SOFTSKF_EXPORT ULONG SKF_RSADecrypt(HCONTAINER hContainer, BYTE* pbIn, ULONG ulInLen, BYTE* pbOut, ULONG* pulOutLen) {
  return guarded([&]() -> ULONG {
    if (!pbIn || !pulOutLen) return SAR_INVALIDPARAMERR;
    return withContainer(hContainer, false, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      if (s.container.type != kContainerRsa) return SAR_KEYINFOTYPEERR;
      // The exchange slot is used when it holds a key, otherwise the signature slot. Unlike the
      // SM2 path, a failure does not fall back to the other slot.
      bool signSlot = !s.container.exchange.hasKey();
      Bytes priv, plain;
      ULONG rv = unsealPrivate(s, signSlot, priv);
      if (rv == SAR_OK) rv = rsaDecrypt(priv, pbIn, ulInLen, plain);
      wipe(priv);
      if (rv == SAR_OK) rv = copyOut(plain.data(), plain.size(), pbOut, pulOutLen);
      // The plaintext is wiped whatever copyOut answered.
      wipe(plain);
      return rv;
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_ExportPublicKey(HCONTAINER hContainer, BOOL bSignFlag, BYTE* pbBlob, ULONG* pulBlobLen) {
  return guarded([&]() -> ULONG {
    if (!pulBlobLen) return SAR_INVALIDPARAMERR;
    // No login is needed. A nonzero `bSignFlag` picks the signature slot, and exportPublicBlob
    // builds the blob according to the container type.
    return withContainer(hContainer, false, Need::Nothing, [&](ContainerScope& s) -> ULONG {
      Bytes blob;
      if (ULONG rv = exportPublicBlob(s.container.type, s.container.slot(bSignFlag != 0).publicKey, blob)) return rv;
      return copyOut(blob.data(), blob.size(), pbBlob, pulBlobLen);
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_ImportCertificate(HCONTAINER hContainer, BOOL bSignFlag, BYTE* pbCert, ULONG ulCertLen) {
  return guarded([&]() -> ULONG {
    if (!pbCert || ulCertLen == 0) return SAR_INVALIDPARAMERR;
    if (ulCertLen > kMaxCertLen) return SAR_INDATALENERR;
    return withContainer(hContainer, true, Need::UserLogin, [&](ContainerScope& s) -> ULONG {
      // Replaces any certificate in the chosen slot, whether or not that slot holds a key.
      s.container.slot(bSignFlag != 0).certificate.assign(pbCert, pbCert + ulCertLen);
      s.save = true;
      return SAR_OK;
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_ExportCertificate(HCONTAINER hContainer, BOOL bSignFlag, BYTE* pbCert, ULONG* pulCertLen) {
  return guarded([&]() -> ULONG {
    if (!pulCertLen) return SAR_INVALIDPARAMERR;
    return withContainer(hContainer, false, Need::Nothing, [&](ContainerScope& s) -> ULONG {
      const Bytes& cert = s.container.slot(bSignFlag != 0).certificate;
      // An empty slot answers SAR_CERTNOTFOUNTERR before any size query.
      if (cert.empty()) return SAR_CERTNOTFOUNTERR;
      return copyOut(cert.data(), cert.size(), pbCert, pulCertLen);
    });
  });
}
