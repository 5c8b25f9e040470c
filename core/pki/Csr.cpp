/*
 * Holds an owned duplicate of an X509_REQ and renders it as Base64 DER text and a subject name;
 * writeCsrInfo puts both into the answer JSON.
 */
#include "core/pki/Csr.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertJson.h"
#include "platform/text/Utf.h"

namespace sigvale {

uint32_t Csr::setReq(const X509_REQ* req) {
  if (req == nullptr) return rc::kCsrNoRequest;
  // The previous request is dropped first, so a failed duplicate leaves the object empty.
  req_.reset(X509_REQ_dup(req));
  return req_ ? rc::kOk : rc::kCsrCopyFailed;
}

uint32_t Csr::getB64(std::string& out) const {
  out.clear();
  if (!req_) return rc::kCsrEmpty;
  BinData der;
  if (!derOf(req_.get(), i2d_X509_REQ, der)) return rc::kCsrEncodeFailed;
  out = b64Encode(der);
  return rc::kOk;
}

uint32_t Csr::getB64(std::u16string& out) const {
  std::string narrow;
  const uint32_t r = getB64(narrow);
  // Converted even on failure: the narrow text was cleared, so out comes back empty along with the
  // error code.
  out = text::toU16(narrow);
  return r;
}

uint32_t Csr::getSubject(DistinguishedName& out) const {
  if (!req_) return rc::kCsrEmpty;
  return out.init(X509_REQ_get_subject_name(req_.get()));
}

void writeCsrInfo(JsonWriter& w, const Csr& csr) {
  DistinguishedName subject;
  // Result codes are ignored here, so an empty Csr yields a default-constructed subject and an
  // empty b64.
  csr.getSubject(subject);
  std::u16string b64;
  csr.getB64(b64);
  w.StartObject();
  writeKey(w, u"subject");
  writeDn(w, subject);
  writeStr(w, u"b64", b64);
  w.EndObject();
}

}  // namespace sigvale
