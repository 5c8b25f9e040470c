#pragma once
// A parsed PKCS#7 message (signed or enveloped data): owner of one OpenSSL PKCS7 object or
// nothing, with the accessors the handlers read it through. Copying duplicates the message.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "core/pki/Cert.h"
#include "core/pki/EncContent.h"
#include "core/pki/Pkcs7Common.h"
#include "core/pki/RecipInfo.h"
#include "core/pki/SignerInfo.h"

namespace sigvale {

class Pkcs7 final {
 public:
  Pkcs7() = default;
  Pkcs7(const Pkcs7& other);
  Pkcs7& operator=(const Pkcs7& other);
  Pkcs7(Pkcs7&&) noexcept = default;
  Pkcs7& operator=(Pkcs7&&) noexcept = default;

  // Decodes one DER message; kPkcs7BadDer when the bytes are not one.
  uint32_t init(const BinData& der);
  // Takes ownership of a built message.
  void adopt(PKCS7* p7) { p7_.reset(p7); }
  bool empty() const { return !p7_; }
  const PKCS7* get() const { return p7_.get(); }

  uint32_t getDer(BinData& out) const;
  uint32_t getB64(std::u16string& out) const;

  bool isSigned() const;
  bool isEnvelop() const;
  // Signed data whose certificate list is present (possibly empty).
  bool hasCerts() const;
  // Signed data carrying its inner content (not detached).
  bool hasContent() const;

  // -1 when not signed data or without a certificate list.
  int getNumOfCert() const;
  uint32_t getCert(int index, Cert& out) const;
  uint32_t getContent(BinData& out) const;
  // -1 when not enveloped data.
  int getNumOfRecipInfo() const;
  uint32_t getRecipInfo(int index, RecipInfo& out) const;
  uint32_t getEncContent(EncContent& out) const;
  // -1 when not signed data or without signer infos.
  int getNumOfSignerInfo() const;
  uint32_t getSignerInfo(int index, SignerInfo& out) const;

  // Signature checks (Pkcs7Verify.cpp). 0 on success, 0xFFFFFFFF when no signer verified.
  // The embedded-certificate forms give the index of the certificate that verified.
  uint32_t verify(int& certIndex) const;
  uint32_t verifyDetached(const BinData& content, int& certIndex) const;
  uint32_t verifyWithCert(const Cert& cert) const;
  uint32_t verifyWithCertDetached(const BinData& content, const Cert& cert) const;

 private:
  PKCS7_SIGNED* signedData() const;
  PKCS7_ENVELOPE* envelopedData() const;
  uint32_t verifyEmbedded(const BinData& content, int& certIndex) const;
  uint32_t verifyGiven(const BinData& content, const Cert& cert) const;

  Pkcs7Ptr p7_;
};

}  // namespace sigvale
