#pragma once
// A certificate request: owner of one OpenSSL X509_REQ or nothing. Building one belongs to the key
// generation handlers; this object carries it to the answer.
#include <cstdint>
#include <string>

#include "core/gateway/Json.h"
#include "core/pki/DistinguishedName.h"
#include "core/pki/OsslPtr.h"

namespace sigvale {

using X509ReqPtr = OsslPtr<X509_REQ, X509_REQ_free>;

class Csr final {
 public:
  // Keeps a copy of req; kCsrNoRequest without one, kCsrCopyFailed when it cannot be copied.
  uint32_t setReq(const X509_REQ* req);
  bool empty() const { return !req_; }

  uint32_t getB64(std::string& out) const;
  uint32_t getB64(std::u16string& out) const;
  uint32_t getSubject(DistinguishedName& out) const;

 private:
  X509ReqPtr req_;
};

// {"subject": name object, "b64": Base64 of the DER request}; a part that cannot be read is
// written empty.
void writeCsrInfo(JsonWriter& w, const Csr& csr);

}  // namespace sigvale
