/*
 * Holds at most one decoded or built PKCS7 message and reads it in place. The private signedData
 * and envelopedData check the content type before touching the union, and the counts and indexed
 * getters depend on them. A count returns -1 for a message of the wrong type, so every index then
 * fails the bound check. Certificates come out sharing the message's object by reference count,
 * while recipient and signer infos are handed to their wrappers' set.
 */
#include "core/pki/Pkcs7.h"

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"

namespace sigvale {

// PKCS7_dup makes a deep copy; an empty source or a failed duplicate leaves this one empty.
Pkcs7::Pkcs7(const Pkcs7& other) : p7_(other.p7_ ? PKCS7_dup(other.p7_.get()) : nullptr) {}

Pkcs7& Pkcs7::operator=(const Pkcs7& other) {
  // The guard skips a needless duplicate on self-assignment.
  if (this != &other) p7_.reset(other.p7_ ? PKCS7_dup(other.p7_.get()) : nullptr);
  return *this;
}

uint32_t Pkcs7::init(const BinData& der) {
  p7_.reset();
  // The previous message is already released, so a failed decode leaves the object empty. The
  // bound keeps the length within the long that d2i takes, even where long is 32 bits.
  if (der.empty() || der.len() > 0x7FFFFFFF) return rc::kPkcs7BadDer;
  const unsigned char* p = der.buf();
  p7_.reset(d2i_PKCS7(nullptr, &p, static_cast<long>(der.len())));
  return p7_ ? rc::kOk : rc::kPkcs7BadDer;
}

uint32_t Pkcs7::getDer(BinData& out) const {
  out.clear();
  if (!p7_) return rc::kPkcs7Empty;
  return derOf(p7_.get(), i2d_PKCS7, out) ? rc::kOk : rc::kPkcs7Empty;
}

uint32_t Pkcs7::getB64(std::u16string& out) const {
  out.clear();
  BinData der;
  if (uint32_t r = getDer(der)) return r;
  return b64EncodeU16(der, out) ? rc::kOk : rc::kPkcs7Empty;
}

// The body of a message may be absent even when its type says signed or enveloped, as the body
// is an optional explicit element of the encoding.
PKCS7_SIGNED* Pkcs7::signedData() const {
  // The type is checked before d.sign is read because d is a union over the content types.
  return p7_ && OBJ_obj2nid(p7_->type) == NID_pkcs7_signed ? p7_->d.sign : nullptr;
}

PKCS7_ENVELOPE* Pkcs7::envelopedData() const {
  return p7_ && OBJ_obj2nid(p7_->type) == NID_pkcs7_enveloped ? p7_->d.enveloped : nullptr;
}

// Unlike signedData, these are true by type alone, even when the body is absent.
bool Pkcs7::isSigned() const { return p7_ && OBJ_obj2nid(p7_->type) == NID_pkcs7_signed; }
bool Pkcs7::isEnvelop() const { return p7_ && OBJ_obj2nid(p7_->type) == NID_pkcs7_enveloped; }

// An empty certificate list still counts, so getNumOfCert can return 0 while this is true.
bool Pkcs7::hasCerts() const {
  const PKCS7_SIGNED* sd = signedData();
  return sd != nullptr && sd->cert != nullptr;
}

bool Pkcs7::hasContent() const {
  const PKCS7_SIGNED* sd = signedData();
  const PKCS7* inner = sd ? sd->contents : nullptr;
  return inner != nullptr && OBJ_obj2nid(inner->type) == NID_pkcs7_data && inner->d.data != nullptr;
}

int Pkcs7::getNumOfCert() const { return hasCerts() ? sk_X509_num(signedData()->cert) : -1; }

uint32_t Pkcs7::getCert(int index, Cert& out) const {
  // out is reset first so any failure leaves it empty.
  out = Cert();
  if (index < 0 || index >= getNumOfCert()) return rc::kPkcs7CertIndex;
  // Certificates are never changed in place, so the message and the caller share one.
  X509* cert = sk_X509_value(signedData()->cert, index);
  // adopt takes over the added reference, so freeing the Cert drops only that one and the message
  // keeps its certificate.
  if (cert == nullptr || X509_up_ref(cert) != 1) return rc::kPkcs7CopyFailed;
  out.adopt(cert);
  return rc::kOk;
}

uint32_t Pkcs7::getContent(BinData& out) const {
  out.clear();
  if (!hasContent()) return rc::kPkcs7NoContent;
  const ASN1_OCTET_STRING* data = signedData()->contents->d.data;
  const int len = ASN1_STRING_length(data);
  // Zero-length content gives kOk with out left empty.
  if (len > 0 && !out.assign(ASN1_STRING_get0_data(data), static_cast<uint32_t>(len))) return rc::kPkcs7CopyFailed;
  return rc::kOk;
}

int Pkcs7::getNumOfRecipInfo() const {
  const PKCS7_ENVELOPE* env = envelopedData();
  return env != nullptr && env->recipientinfo != nullptr ? sk_PKCS7_RECIP_INFO_num(env->recipientinfo) : -1;
}

uint32_t Pkcs7::getRecipInfo(int index, RecipInfo& out) const {
  out = RecipInfo();
  // A count of -1 for non-enveloped data makes every index fail here.
  if (index < 0 || index >= getNumOfRecipInfo()) return rc::kPkcs7RecipIndex;
  return out.set(sk_PKCS7_RECIP_INFO_value(envelopedData()->recipientinfo, index)) ? rc::kOk : rc::kPkcs7CopyFailed;
}

uint32_t Pkcs7::getEncContent(EncContent& out) const {
  out = EncContent();
  if (!p7_) return rc::kPkcs7Empty;
  const PKCS7_ENVELOPE* env = envelopedData();
  // Three distinct codes: no message, a message of another type, and enveloped data without its
  // encrypted content.
  if (env == nullptr) return rc::kPkcs7NotEnveloped;
  if (env->enc_data == nullptr) return rc::kPkcs7Empty;
  return out.set(env->enc_data) ? rc::kOk : rc::kPkcs7CopyFailed;
}

int Pkcs7::getNumOfSignerInfo() const {
  const PKCS7_SIGNED* sd = signedData();
  return sd != nullptr && sd->signer_info != nullptr ? sk_PKCS7_SIGNER_INFO_num(sd->signer_info) : -1;
}

uint32_t Pkcs7::getSignerInfo(int index, SignerInfo& out) const {
  out = SignerInfo();
  if (index < 0 || index >= getNumOfSignerInfo()) return rc::kPkcs7SignerIndex;
  return out.set(sk_PKCS7_SIGNER_INFO_value(signedData()->signer_info, index)) ? rc::kOk : rc::kPkcs7CopyFailed;
}

}  // namespace sigvale
