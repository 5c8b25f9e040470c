/*
 * Builds and checks PKCS#7 signedData messages. buildSignedData assembles a SignerInfo, signs
 * either the data or the DER of its signed attributes, puts the provider signature into message
 * form and wraps it with content, digest algorithm and certificate. verifySignedData parses a
 * message and, for each flag-selected pair of content source and certificate source, runs
 * checkSigner, which matches issuer and serial, compares messageDigest with a fresh digest and
 * verifies with the certificate's key.
 */
#include "legacy/pki/SignedData.h"

#include <algorithm>

#include "legacy/pki/LegacyDigest.h"
#include "legacy/pki/Pkcs7Parts.h"
#include "legacy/pki/Sm2Forms.h"

namespace sigvale::legacy {

namespace {

const char kSm2Oid[] = "1.2.156.10197.1.301";
const char kRsaOid[] = "1.2.840.113549.1.1.1";

struct SignerInfoFree {
  void operator()(PKCS7_SIGNER_INFO* p) const { PKCS7_SIGNER_INFO_free(p); }
};

// The DER SET OF the signed attributes: sorted when signing (DER order), in received order when
// checking, as the signer may have written them in either.
bool encodeAttributes(STACK_OF(X509_ATTRIBUTE) * attrs, bool sorted, Bytes& out) {
  unsigned char* der = nullptr;
  const int n = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(attrs), &der,
                              sorted ? ASN1_ITEM_rptr(PKCS7_ATTR_SIGN) : ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  if (n <= 0) return false;
  out.assign(der, der + n);
  OPENSSL_free(der);
  return true;
}

bool addAttributes(PKCS7_SIGNER_INFO* si, const Bytes& md) {
  ASN1_UTCTIME* now = ASN1_UTCTIME_adj(nullptr, time(nullptr), 0, 0);
  ASN1_OCTET_STRING* mdValue = ASN1_OCTET_STRING_new();
  if (now == nullptr || mdValue == nullptr ||
      ASN1_OCTET_STRING_set(mdValue, md.data(), int(md.size())) != 1 ||
      PKCS7_add_signed_attribute(si, NID_pkcs9_signingTime, V_ASN1_UTCTIME, now) != 1) {
    ASN1_UTCTIME_free(now);
    ASN1_OCTET_STRING_free(mdValue);
    return false;
  }
  // Once signingTime is added the attribute stack owns now, so later failures free only mdValue;
  // the contentType object comes from OBJ_nid2obj's shared table.
  if (PKCS7_add_signed_attribute(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)) != 1) {
    ASN1_OCTET_STRING_free(mdValue);
    return false;
  }
  if (PKCS7_add_signed_attribute(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, mdValue) != 1) {
    ASN1_OCTET_STRING_free(mdValue);
    return false;
  }
  return true;
}

// The provider's signature in message form.
bool toMessageSignature(uint32_t signAlg, Bytes sig, Bytes& out) {
  // SM2 goes to the 70-byte r/s layout of Sm2Forms.h; RSA comes little-endian from the provider
  // and is reversed in place, keeping its length. An empty signature fails.
  if (signAlg == code::kSigSm2) return sm2SigCspToMessage(sig, out);
  std::reverse(sig.begin(), sig.end());
  out = std::move(sig);
  return !out.empty();
}

// The SignerInfo with everything but its signature.
std::unique_ptr<PKCS7_SIGNER_INFO, SignerInfoFree> newSignerInfo(const Cert& signer, const std::string& mdOid,
                                                                 uint32_t signAlg) {
  std::unique_ptr<PKCS7_SIGNER_INFO, SignerInfoFree> si(PKCS7_SIGNER_INFO_new());
  // Version 1 and NULL parameters for both algorithms; any failed step frees the partial
  // SignerInfo through the unique_ptr.
  if (!si || ASN1_INTEGER_set(si->version, 1) != 1 || !p7::setIssuerAndSerial(si->issuer_and_serial, signer) ||
      !p7::setAlgorithm(si->digest_alg, mdOid, V_ASN1_NULL, nullptr) ||
      !p7::setAlgorithm(si->digest_enc_alg, signAlg == code::kSigSm2 ? kSm2Oid : kRsaOid, V_ASN1_NULL, nullptr))
    return nullptr;
  return si;
}

}  // namespace

bool buildSignedData(const Bytes& data, const Cert& signer, IPrivateKey* key, uint32_t hashCode,
                     const SignOptions& options, Bytes& out) {
  out.clear();
  if (hashCode < code::kSm3 || hashCode > code::kMd5 || data.empty() || key == nullptr || signer.empty())
    return false;
  const uint32_t signAlg = signer.getSignAlg();
  const std::string mdOid = digestOid(hashCode);
  // digestOid is empty for every code but SM3, SM3 with Z and SHA-1, so the other codes that
  // passed the range check stop here.
  if (mdOid.empty()) return false;
  auto si = newSignerInfo(signer, mdOid, signAlg);
  if (!si) return false;

  Bytes signature;
  if (options.withAttributes) {
    // 34 names SM3 in the message, so the messageDigest is SM3 of the data, as for 33.
    Bytes md, attrs;
    // With attributes the key signs the DER of the sorted attribute set, not the data; the
    // messageDigest inside ties that signature to the data.
    if (!digest(data, hashCode == code::kSm3WithZ ? code::kSm3 : hashCode, md) || !addAttributes(si.get(), md) ||
        !encodeAttributes(si->auth_attr, true, attrs) || !key->sign(attrs, hashCode, signature))
      return false;
  } else if (!key->sign(data, hashCode, signature)) {
    return false;
  }
  Bytes encDigest;
  if (!toMessageSignature(signAlg, std::move(signature), encDigest) ||
      ASN1_OCTET_STRING_set(si->enc_digest, encDigest.data(), int(encDigest.size())) != 1)
    return false;

  p7::Pkcs7Ptr p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 || ASN1_INTEGER_set(p7->d.sign->version, 0) != 1 ||
      PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1)
    return false;
  // A reference into the message, so assigning content replaces the field in the PKCS7 itself.
  ASN1_OCTET_STRING*& content = p7->d.sign->contents->d.data;
  if (options.attached) {
    if (content == nullptr && (content = ASN1_OCTET_STRING_new()) == nullptr) return false;
    if (ASN1_OCTET_STRING_set(content, data.data(), int(data.size())) != 1) return false;
  } else {
    // Detached: the data octet string made by PKCS7_content_new is removed, so the content info
    // carries only its type.
    ASN1_OCTET_STRING_free(content);
    content = nullptr;
  }
  // md_algs gets its own copy, since the SignerInfo keeps the original; a failed push frees the
  // copy.
  X509_ALGOR* mdAlg = X509_ALGOR_dup(si->digest_alg);
  if (mdAlg == nullptr || sk_X509_ALGOR_push(p7->d.sign->md_algs, mdAlg) <= 0) {
    X509_ALGOR_free(mdAlg);
    return false;
  }
  if (options.withCert && PKCS7_add_certificate(p7.get(), const_cast<X509*>(signer.x509())) != 1) return false;
  // After the push the message owns the SignerInfo, so release stops the unique_ptr from freeing
  // it twice.
  if (sk_PKCS7_SIGNER_INFO_push(p7->d.sign->signer_info, si.get()) <= 0) return false;
  si.release();
  return p7::encode(p7.get(), out);
}

bool checkSigner(PKCS7_SIGNER_INFO* si, const Cert& cert, const Bytes& content) {
  if (si == nullptr || si->issuer_and_serial == nullptr || cert.empty()) return false;
  if (serialHex(si->issuer_and_serial->serial) != cert.getSN() ||
      !cert.getIssuer().equals(si->issuer_and_serial->issuer))
    return false;
  const std::unique_ptr<IPublicKey> pub = cert.getPublicKey();
  if (!pub) return false;
  const Bytes sig = octets(si->enc_digest);
  // Without signed attributes the signature covers the content itself, and verifyDefault is used
  // whatever digest_alg says: SHA-1 for RSA, SM3 with Z for SM2.
  if (sk_X509_ATTRIBUTE_num(si->auth_attr) <= 0) return pub->verifyDefault(content, sig);

  const ASN1_OBJECT* mdObj = nullptr;
  X509_ALGOR_get0(&mdObj, nullptr, nullptr, si->digest_alg);
  // Only SM3 (either OID form) and SHA-1 give a nonzero code; any other digest algorithm fails the
  // check.
  const uint32_t mdCode = digestCodeFromOid(dottedOid(mdObj));
  Bytes md, attrs;
  if (mdCode == 0 || !digest(content, mdCode, md)) return false;
  const ASN1_OCTET_STRING* given = PKCS7_digest_from_attributes(si->auth_attr);
  // The messageDigest attribute must equal a fresh digest of content, for SM3 32 bytes; a missing
  // attribute or any difference fails.
  if (given == nullptr || octets(given) != md) return false;
  return encodeAttributes(si->auth_attr, false, attrs) && pub->verifyDefault(attrs, sig);
}

namespace {

// The first SignerInfo that verifies against a certificate of the message.
bool checkWithMessageCerts(PKCS7_SIGNED* sd, const Bytes& content, Cert& signer) {
  // Every SignerInfo is tried against every certificate, SignerInfo order outermost; the first
  // verifying pair wins.
  if (sd->cert == nullptr) return false;
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(sd->signer_info); ++i) {
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(sd->signer_info, i);
    for (int j = 0; j < sk_X509_num(sd->cert); ++j) {
      X509* x = sk_X509_value(sd->cert, j);
      if (x == nullptr) continue;
      Cert c;
      c.share(x);
      if (checkSigner(si, c, content)) {
        signer = c;
        return true;
      }
    }
  }
  return false;
}

bool checkWithGivenCert(PKCS7_SIGNED* sd, const Bytes& content, const Cert* given, Cert& signer) {
  if (given == nullptr || given->empty()) return false;
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(sd->signer_info); ++i) {
    if (checkSigner(sk_PKCS7_SIGNER_INFO_value(sd->signer_info, i), *given, content)) {
      signer = *given;
      return true;
    }
  }
  return false;
}

}  // namespace

bool verifySignedData(const Bytes& der, const Bytes& detachedContent, const Cert* given, uint32_t flags,
                      Cert& signer) {
  // Cleared first, so every false return leaves signer empty.
  signer = Cert();
  p7::Pkcs7Ptr p7 = p7::parse(der);
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return false;
  PKCS7_SIGNED* sd = p7->d.sign;
  const PKCS7* inner = sd->contents;
  const bool hasContent = inner != nullptr && PKCS7_type_is_data(inner) && inner->d.data != nullptr;
  const Bytes attached = hasContent ? octets(inner->d.data) : Bytes();

  struct Row {
    uint32_t contentBit;
    uint32_t signerBit;
  };
  // A row runs only when both its bits are set: flags 0x11 run only the first row, 0x33 run all
  // four.
  static constexpr Row kRows[] = {{kVerifyAttached, kVerifyMessageCerts},
                                  {kVerifyAttached, kVerifyGivenCert},
                                  {kVerifyDetached, kVerifyMessageCerts},
                                  {kVerifyDetached, kVerifyGivenCert}};
  bool result = false;
  for (const Row& row : kRows) {
    if ((flags & row.contentBit) == 0 || (flags & row.signerBit) == 0) continue;
    Cert found;
    bool ok = false;
    // An attached row with no content in the message counts as a failure, not a skip.
    if (row.contentBit == kVerifyAttached && !hasContent) {
      ok = false;
    } else {
      const Bytes& content = row.contentBit == kVerifyAttached ? attached : detachedContent;
      ok = row.signerBit == kVerifyMessageCerts ? checkWithMessageCerts(sd, content, found)
                                                : checkWithGivenCert(sd, content, given, found);
    }
    // Each row run overwrites result and signer, so with flags 0x33 an attached success is
    // replaced by the outcome of the detached, given-certificate row.
    result = ok;
    signer = ok ? found : Cert();
  }
  return result;
}

}  // namespace sigvale::legacy
