/*
 * Builds a PKCS#7 signed-data message with one signer. makeSignedData checks the inputs, picks the
 * signature algorithm for the key and hash, and fills a signer info. It signs the content, the
 * given digest or the signed attributes, then places the signer in a new message with the optional
 * certificate and content. out is emptied first and adopts the message only at the end, so any
 * failure leaves it empty.
 */
#include <ctime>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Digest.h"
#include "core/pki/Pkcs7Builders.h"

namespace sigvale {

namespace {

struct SignerAlgs {
  uint32_t code = 0;         // signature code, 0 when the hash does not fit the key
  const char* encOid = "";   // digestEncryptionAlgorithm
};

// Only SHA-1 or SHA-256 with an RSA key and SM3 with an SM2 key pass. For example, an RSA-2048 key
// with SHA-256 yields the SHA-256 RSA code and its OID, while SM3 with an RSA key yields code 0.
SignerAlgs signerAlgs(uint32_t keyAlg, uint32_t hashAlg) {
  switch (keyAlg) {
    case alg::kKeyRsa1024:
    case alg::kKeyRsa2048:
    case alg::kKeyRsa4096:
    case alg::kKeyRsaOther:
      if (hashAlg == alg::kHashSha1) return {alg::kSigSha1WithRsa, "1.2.840.113549.1.1.1"};
      if (hashAlg == alg::kHashSha256) return {alg::kSigSha256WithRsa, "1.2.840.113549.1.1.11"};
      return {};
    case alg::kKeySm2:
      if (hashAlg == alg::kHashSm3) return {alg::kSigSm3WithSm2, "1.2.156.10197.1.301.1"};
      return {};
    default:
      return {};
  }
}

// signingTime (now), contentType (data) and messageDigest (of the content).
uint32_t addSignedAttributes(PKCS7_SIGNER_INFO* si, const BinData& content, uint32_t hashAlg) {
  BinData md;
  // The content is digested first so the messageDigest attribute matches it.
  if (uint32_t r = digest(content, hashAlg, md)) return r;
  ASN1_UTCTIME* now = ASN1_UTCTIME_set(nullptr, std::time(nullptr));
  // On success the attribute owns now, so it is freed here only on failure.
  if (now == nullptr || PKCS7_add_signed_attribute(si, NID_pkcs9_signingTime, V_ASN1_UTCTIME, now) != 1) {
    ASN1_UTCTIME_free(now);
    return rc::kSignedDataAttrsEncodeFailed;
  }
  if (PKCS7_add_signed_attribute(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)) != 1) {
    return rc::kSignedDataAttrsEncodeFailed;
  }
  OctetStringPtr mdValue(ASN1_OCTET_STRING_new());
  if (!mdValue || ASN1_OCTET_STRING_set(mdValue.get(), md.buf(), static_cast<int>(md.len())) != 1 ||
      PKCS7_add_signed_attribute(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, mdValue.get()) != 1) {
    return rc::kSignedDataAttrsEncodeFailed;
  }
  // Released only after the attribute was added; on any failure above, the owner frees it.
  mdValue.release();  // owned by the attribute now
  return rc::kOk;
}

// The bytes that are signed in place of the content: the attributes as a DER SET OF.
uint32_t signedAttributeBytes(const PKCS7_SIGNER_INFO* si, BinData& out) {
  unsigned char* der = nullptr;
  // PKCS7_ATTR_SIGN encodes the attributes as a SET OF rather than with the implicit [0] tag they
  // carry in the signer info, and that SET form is what gets signed.
  const int len = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &der, ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
  OsslBuf owner(der);
  if (len <= 0 || !out.assign(der, static_cast<uint32_t>(len))) return rc::kSignedDataAttrsEncodeFailed;
  return rc::kOk;
}

// Adds the signer info and its digest algorithm to the message's digest-algorithm set.
bool addSigner(PKCS7_SIGNED* sd, SignerInfoPtr si) {
  bool listed = false;
  // Algorithms compare by OID only, so each hash is listed once however many signers use it.
  for (int i = 0; i < sk_X509_ALGOR_num(sd->md_algs); ++i) {
    listed = listed || OBJ_cmp(sk_X509_ALGOR_value(sd->md_algs, i)->algorithm, si->digest_alg->algorithm) == 0;
  }
  if (!listed) {
    X509_ALGOR* copy = X509_ALGOR_dup(si->digest_alg);
    if (copy == nullptr || sk_X509_ALGOR_push(sd->md_algs, copy) <= 0) {
      // copy is freed when the push fails; X509_ALGOR_free accepts null.
      X509_ALGOR_free(copy);
      return false;
    }
  }
  if (sk_PKCS7_SIGNER_INFO_push(sd->signer_info, si.get()) <= 0) return false;
  // Released only after the push, so a failed push still frees si through its owner.
  si.release();
  return true;
}

}  // namespace

uint32_t makeSignedData(const BinData& content, const Cert& signer, IPrivateKey* key, uint32_t hashAlg,
                        bool attached, bool incAttr, bool incCert, bool contentIsHash, Pkcs7& out) {
  out = Pkcs7();
  if (hashAlg < alg::kHashFirst || hashAlg > alg::kHashLast || content.empty() || key == nullptr) {
    return rc::kSignedDataBadInput;
  }
  const uint32_t keyAlg = signer.getAlg();
  if (keyAlg == alg::kKeyNone) return rc::kSignedDataCertKeyUnknown;
  const SignerAlgs algs = signerAlgs(keyAlg, hashAlg);
  if (algs.code == 0) return rc::kHashNotForKeyType;
  // The signer's own certificate object is shared, not decoded again from its DER: decoding
  // rebuilds its public key, which costs as much as the rest of the message.
  X509* signerX509 = signer.x509();
  // i2d_X509 with a null output only measures the encoding, so a certificate that cannot be
  // encoded is refused; x509 then owns the added reference.
  if (signerX509 == nullptr || i2d_X509(signerX509, nullptr) <= 0 || X509_up_ref(signerX509) != 1) {
    return rc::kSignedDataBadCert;
  }
  X509Ptr x509(signerX509);

  // Signed attributes carry a digest of the content itself, so the content cannot already be a
  // digest.
  if (incAttr && contentIsHash) return rc::kSignedDataAttrsWithHash;
  if (incAttr && content.empty()) return rc::kSignedDataAttrsNoContent;
  SignerInfoPtr si(PKCS7_SIGNER_INFO_new());
  const char* hashOidText = hashOid(hashAlg);
  if (!si) return rc::kGenericFailure;
  if (*hashOidText == '\0') return rc::kSignedDataNoHashOid;
  if (ASN1_INTEGER_set(si->version, 1) != 1 || !setIssuerSerial(si->issuer_and_serial, x509.get()) ||
      !setAlgorithm(si->digest_alg, hashOidText, true) || !setAlgorithm(si->digest_enc_alg, algs.encOid, true)) {
    return rc::kGenericFailure;
  }

  BinData signature;
  // Exactly one input is signed: the attribute DER, the given digest or the content.
  if (incAttr) {
    BinData attrBytes;
    if (uint32_t r = addSignedAttributes(si.get(), content, hashAlg)) return r;
    if (uint32_t r = signedAttributeBytes(si.get(), attrBytes)) return r;
    if (uint32_t r = key->sign(attrBytes, hashAlg, signature)) return r;
  } else if (contentIsHash) {
    if (uint32_t r = key->signHash(content, signature)) return r;
  } else {
    if (uint32_t r = key->sign(content, hashAlg, signature)) return r;
  }
  if (ASN1_OCTET_STRING_set(si->enc_digest, signature.buf(), static_cast<int>(signature.len())) != 1) {
    return rc::kGenericFailure;
  }

  Pkcs7Ptr p7(PKCS7_new());
  // PKCS7_content_new adds the inner data content, whose octet string is filled or dropped below.
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 || PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1) {
    return rc::kGenericFailure;
  }
  // PKCS7_add_certificate takes its own reference, so x509 still frees only its own at return.
  if (incCert && PKCS7_add_certificate(p7.get(), x509.get()) != 1) return rc::kGenericFailure;
  PKCS7* inner = p7->d.sign->contents;
  if (attached) {
    if (ASN1_OCTET_STRING_set(inner->d.data, content.buf(), static_cast<int>(content.len())) != 1) {
      return rc::kGenericFailure;
    }
  } else {
    // The detached form drops the inner octet string, so the content does not travel and has to be
    // supplied again for verification.
    PKCS7_set_detached(p7.get(), 1);
  }
  // si moves into addSigner, which frees it on failure.
  if (!addSigner(p7->d.sign, std::move(si))) return rc::kGenericFailure;
  out.adopt(p7.release());
  return rc::kOk;
}

}  // namespace sigvale
