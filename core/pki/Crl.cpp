/*
 * Wraps one OpenSSL CRL: init decodes DER, and the getters read the issuer, update times and
 * revoked serials and dates, with ASN.1 times turned into epoch seconds. The signature check
 * re-encodes the CRL and cuts the TBSCertList out of that encoding by walking the outer DER
 * headers. It then maps the signature algorithm OID to a hash code and lets the issuer
 * certificate's public key verify.
 */
#include "core/pki/Crl.h"

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/CertTime.h"
#include "core/pki/Pkcs7Common.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Hash code a CRL signature algorithm is checked with; 0 when not supported.
uint32_t crlHashCode(const std::string& oid) {
  if (oid == "1.2.156.10197.1.501") return alg::kHashSm3;
  // The bare rsaEncryption OID is accepted here as well and is checked with SHA-1.
  if (oid == "1.2.840.113549.1.1.5" || oid == "1.2.840.113549.1.1.1") return alg::kHashSha1;
  if (oid == "1.2.840.113549.1.1.11") return alg::kHashSha256;
  return 0;
}

}  // namespace

uint32_t Crl::init(const BinData& der) {
  // Resetting first leaves the object empty when decoding fails, rather than still holding the
  // previous CRL.
  crl_.reset();
  // The upper bound keeps the length representable as the signed long that d2i_X509_CRL takes.
  if (der.empty() || der.len() > 0x7FFFFFFF) return rc::kCrlBadDer;
  const unsigned char* p = der.buf();
  crl_.reset(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.len())));
  return crl_ ? rc::kOk : rc::kCrlBadDer;
}

uint32_t Crl::getB64(std::string& out) const {
  out.clear();
  BinData der;
  if (!crl_ || !derOf(crl_.get(), i2d_X509_CRL, der)) return rc::kCrlEmpty;
  out = b64Encode(der);
  return rc::kOk;
}

uint32_t Crl::getB64(std::u16string& out) const {
  std::string narrow;
  const uint32_t r = getB64(narrow);
  out = text::toU16(narrow);
  return r;
}

uint32_t Crl::getIssuer(DistinguishedName& out) const {
  if (!crl_) return rc::kCrlEmpty;
  return out.init(X509_CRL_get_issuer(crl_.get()));
}

int64_t Crl::getLastUpdate() const { return crl_ ? asn1TimeToEpoch(X509_CRL_get0_lastUpdate(crl_.get())) : -1; }

int64_t Crl::getNextUpdate() const {
  if (!crl_) return -1;
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl_.get());
  // A CRL without nextUpdate gives 0, kept distinct from the -1 of an empty object.
  return next ? asn1TimeToEpoch(next) : 0;
}

uint32_t Crl::getRevokedList(std::vector<RevokedEntry>& out) const {
  out.clear();
  if (!crl_) return rc::kCrlEmpty;
  STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl_.get());
  const int n = revoked ? sk_X509_REVOKED_num(revoked) : 0;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
    out.push_back({serialHex(X509_REVOKED_get0_serialNumber(r)),
                   asn1TimeToEpoch(X509_REVOKED_get0_revocationDate(r))});
  }
  return rc::kOk;
}

// Does not test crl_ itself; verifyBy calls it only after that test.
uint32_t Crl::tbsBytes(BinData& out) const {
  BinData der;
  if (!derOf(crl_.get(), i2d_X509_CRL, der)) return rc::kCrlTbsEncodeFailed;
  // CertificateList ::= SEQUENCE { tbsCertList, signatureAlgorithm, signatureValue }
  const unsigned char* p = der.buf();
  long len = 0;
  int tag = 0;
  int cls = 0;
  // Bit 0x80 of the result flags a header error; the outer header is read only to step p into its
  // content.
  if (ASN1_get_object(&p, &len, &tag, &cls, der.len()) & 0x80) return rc::kCrlTbsEncodeFailed;
  const unsigned char* tbs = p;
  const long rest = static_cast<long>(der.len()) - (p - der.buf());
  if (ASN1_get_object(&p, &len, &tag, &cls, rest) & 0x80 || tag != V_ASN1_SEQUENCE) return rc::kCrlTbsEncodeFailed;
  // Header plus content length of the first inner element; for example, a 4-byte header 30 82 01
  // F0 with len 0x1F0 gives 4 + 496 = 500 bytes.
  const long tbsLen = (p - tbs) + len;
  if (tbsLen <= 0) return rc::kCrlTbsEmpty;
  return out.assign(tbs, static_cast<uint32_t>(tbsLen)) ? rc::kOk : rc::kCrlTbsEncodeFailed;
}

uint32_t Crl::verifyBy(const Cert& issuer) const {
  if (!crl_) return rc::kCrlEmpty;
  BinData tbs;
  // Any nonzero code from tbsBytes is returned unchanged.
  if (uint32_t r = tbsBytes(tbs)) return r;
  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* sigAlg = nullptr;
  X509_CRL_get0_signature(crl_.get(), &sig, &sigAlg);
  const ASN1_OBJECT* obj = nullptr;
  if (sigAlg != nullptr) X509_ALGOR_get0(&obj, nullptr, nullptr, sigAlg);
  const uint32_t hash = crlHashCode(oidText(obj));
  if (hash == 0) return rc::kCrlSignAlgUnsupported;
  std::unique_ptr<IPublicKey> key = issuer.getPublicKey();
  if (!key) return rc::kCrlIssuerNoPublicKey;
  BinData signature;
  // An absent or empty signature leaves signature empty, and the key's verify decides the result.
  if (sig != nullptr && ASN1_STRING_length(sig) > 0) {
    signature.assign(ASN1_STRING_get0_data(sig), static_cast<uint32_t>(ASN1_STRING_length(sig)));
  }
  return key->verify(tbs, hash, signature);
}

}  // namespace sigvale
