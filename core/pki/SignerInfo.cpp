#include "core/pki/SignerInfo.h"

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Digest.h"

namespace sigvale {

namespace {

PKCS7_SIGNER_INFO* dupSignerInfo(const PKCS7_SIGNER_INFO* si) {
  if (si == nullptr) return nullptr;
  return static_cast<PKCS7_SIGNER_INFO*>(
      ASN1_item_dup(ASN1_ITEM_rptr(PKCS7_SIGNER_INFO), const_cast<PKCS7_SIGNER_INFO*>(si)));
}

// Digest algorithms a signer info is accepted with; 0 for the rest.
uint32_t attrHashCode(const std::string& oid) {
  if (oid == "1.2.156.10197.1.401" || oid == "1.2.156.197.1.401") return alg::kHashSm3;
  if (oid == "1.3.14.3.2.26") return alg::kHashSha1;
  if (oid == "2.16.840.1.101.3.4.2.1") return alg::kHashSha256;
  return 0;
}

// An RSA signer that names SHA-256 signed with SHA-256 (our own builder makes such messages, and
// so does every current CMS tool); checking it with SHA-1 would call a good signature bad. Every
// other signer is checked with the key's default hash.
uint32_t verifySignature(IPublicKey& key, uint32_t hash, const BinData& data, const BinData& signature) {
  if (hash == alg::kHashSha256 && key.getAlg() != alg::kKeySm2) return key.verify(data, hash, signature);
  return key.verifyDefault(data, signature);
}

BinData bytesOf(const ASN1_STRING* s) {
  BinData out;
  if (s != nullptr && ASN1_STRING_length(s) > 0) {
    out.assign(ASN1_STRING_get0_data(s), static_cast<uint32_t>(ASN1_STRING_length(s)));
  }
  return out;
}

}  // namespace

SignerInfo::SignerInfo(const SignerInfo& other) : si_(dupSignerInfo(other.si_.get())) {}

SignerInfo& SignerInfo::operator=(const SignerInfo& other) {
  if (this != &other) si_.reset(dupSignerInfo(other.si_.get()));
  return *this;
}

bool SignerInfo::set(const PKCS7_SIGNER_INFO* si) {
  si_.reset(dupSignerInfo(si));
  return si_ != nullptr;
}

bool SignerInfo::isMatch(const Cert& cert) const {
  return si_ && issuerSerialMatches(si_->issuer_and_serial, cert);
}

std::string SignerInfo::digestOid() const {
  return si_ && si_->digest_alg ? oidText(si_->digest_alg->algorithm) : std::string();
}

uint32_t SignerInfo::verifyContent(const BinData& content, IPublicKey& key) const {
  return verifySignerContent(si_.get(), content, key);
}

uint32_t verifySignerContent(const PKCS7_SIGNER_INFO* si, const BinData& content, IPublicKey& key) {
  if (si == nullptr) return rc::kSignerInfoEmpty;
  const BinData signature = bytesOf(si->enc_digest);
  const uint32_t hash = attrHashCode(si->digest_alg ? oidText(si->digest_alg->algorithm) : std::string());
  STACK_OF(X509_ATTRIBUTE)* attrs = si->auth_attr;
  if (attrs == nullptr || sk_X509_ATTRIBUTE_num(attrs) <= 0) return verifySignature(key, hash, content, signature);

  ASN1_OCTET_STRING* md = PKCS7_digest_from_attributes(attrs);
  if (md == nullptr) return rc::kSignerNoMessageDigest;
  if (hash == 0) return rc::kSignerDigestAlgUnsupported;
  BinData computed;
  if (uint32_t r = digest(content, hash, computed)) return r;
  if (!computed.equals(ASN1_STRING_get0_data(md), static_cast<uint32_t>(ASN1_STRING_length(md)))) {
    return rc::kSignerDigestMismatch;
  }
  // The attributes are signed as the DER SET they were received as.
  unsigned char* der = nullptr;
  const int len = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(attrs), &der, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  if (len <= 0 || der == nullptr) {
    OPENSSL_free(der);
    return len == 0 ? rc::kSignerAttrsEncodeEmpty : rc::kSignerAttrsEncodeFailed;
  }
  OsslBuf owner(der);
  const BinData signedBytes(der, static_cast<uint32_t>(len));
  return verifySignature(key, hash, signedBytes, signature);
}

}  // namespace sigvale
