// Certificate getters that read extensions: key usage, CRL address, extended key usage and the
// extension values looked up by OID text.
#include <algorithm>
#include <cstring>

#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

const X509_EXTENSION* firstExtension(X509* x, int nid) {
  const int index = X509_get_ext_by_NID(x, nid, -1);
  return index < 0 ? nullptr : X509_get_ext(x, index);
}

std::u16string utf8Text(const ASN1_STRING* s) {
  const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(s));
  return text::toU16(std::string_view(data, static_cast<size_t>(ASN1_STRING_length(s))));
}

}  // namespace

uint32_t Cert::getKeyUsage() const {
  if (!x509_) return 0;
  const X509_EXTENSION* ext = firstExtension(x509_.get(), NID_key_usage);
  if (ext == nullptr) return 0;
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext));
  const unsigned char* p = ASN1_STRING_get0_data(value);
  BitStringPtr bits(d2i_ASN1_BIT_STRING(nullptr, &p, ASN1_STRING_length(value)));
  if (!bits || ASN1_STRING_length(bits.get()) < 1) return 0;
  // decipherOnly sits in the second byte and is not reported.
  return ASN1_STRING_get0_data(bits.get())[0];
}

uint32_t Cert::getCrlUrl(std::u16string& out) const {
  out.clear();
  if (!x509_) return rc::kCertEmpty;
  const X509_EXTENSION* ext = firstExtension(x509_.get(), NID_crl_distribution_points);
  if (ext == nullptr) return rc::kOk;
  DistPointsPtr points(static_cast<CRL_DIST_POINTS*>(X509V3_EXT_d2i(const_cast<X509_EXTENSION*>(ext))));
  if (!points || sk_DIST_POINT_num(points.get()) < 1) return rc::kOk;
  const DIST_POINT* first = sk_DIST_POINT_value(points.get(), 0);
  // Only a full name whose first general name is a URI gives an address.
  if (first->distpoint == nullptr || first->distpoint->type != 0) return rc::kOk;
  const GENERAL_NAMES* names = first->distpoint->name.fullname;
  if (names == nullptr || sk_GENERAL_NAME_num(names) < 1) return rc::kOk;
  const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, 0);
  if (name->type == GEN_URI) out = utf8Text(name->d.uniformResourceIdentifier);
  return rc::kOk;
}

uint32_t Cert::getExtKeyUsage(std::vector<std::u16string>& out) const {
  out.clear();
  if (!x509_) return rc::kCertEmpty;
  const X509_EXTENSION* ext = firstExtension(x509_.get(), NID_ext_key_usage);
  if (ext == nullptr) return rc::kCertNoExtKeyUsage;
  ExtKeyUsagePtr usages(static_cast<EXTENDED_KEY_USAGE*>(X509V3_EXT_d2i(const_cast<X509_EXTENSION*>(ext))));
  if (!usages) return rc::kGenericFailure;
  for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
    char oid[50] = {0};  // at most 49 characters each
    OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(usages.get(), i), 1);
    out.push_back(text::toU16(oid));
  }
  return rc::kOk;
}

namespace {

const X509_EXTENSION* extensionByOid(X509* x, const char* oid) {
  const int count = X509_get_ext_count(x);
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* ext = X509_get_ext(x, i);
    char text[128] = {0};
    OBJ_obj2txt(text, sizeof text, X509_EXTENSION_get_object(ext), 1);
    if (std::strcmp(text, oid) == 0) return ext;
  }
  return nullptr;
}

}  // namespace

bool Cert::hasExtension(const char* oid) const {
  return x509_ && oid != nullptr && extensionByOid(x509_.get(), oid) != nullptr;
}

uint32_t Cert::getExtensionValue(const char* oid, BinData& out) const {
  out.clear();
  if (!x509_) return rc::kCertEmpty;
  const X509_EXTENSION* ext = oid ? extensionByOid(x509_.get(), oid) : nullptr;
  if (ext == nullptr) return rc::kCertNoExtension;
  const ASN1_OCTET_STRING* content = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext));
  const unsigned char* p = ASN1_STRING_get0_data(content);
  const size_t n = static_cast<size_t>(ASN1_STRING_length(content));
  // One DER element; its tag is not checked. A short length is taken as written (cut to the
  // bytes present); a long form runs to the end of the content.
  if (n < 2) return rc::kOk;
  size_t start = 2;
  size_t len = p[1];
  if (p[1] >= 0x80) {
    start = std::min(n, size_t(2) + (p[1] & 0x7F));
    len = n - start;
  } else {
    len = std::min(len, n - start);
  }
  return out.assign(p + start, static_cast<uint32_t>(len)) ? rc::kOk : rc::kGenericFailure;
}

}  // namespace sigvale
