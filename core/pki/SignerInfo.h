#pragma once
// One signer of a signed message: an owned copy of its PKCS7_SIGNER_INFO.
#include <cstdint>

#include "core/gateway/BinData.h"
#include "core/pki/Cert.h"
#include "core/pki/IPublicKey.h"
#include "core/pki/Pkcs7Common.h"

namespace sigvale {

// verifyContent over a signer info the caller holds (the message's own, without a copy).
uint32_t verifySignerContent(const PKCS7_SIGNER_INFO* si, const BinData& content, IPublicKey& key);

class SignerInfo final {
 public:
  SignerInfo() = default;
  SignerInfo(const SignerInfo& other);
  SignerInfo& operator=(const SignerInfo& other);
  SignerInfo(SignerInfo&&) noexcept = default;
  SignerInfo& operator=(SignerInfo&&) noexcept = default;

  // Copies the structure; false when it cannot be copied.
  bool set(const PKCS7_SIGNER_INFO* si);
  bool empty() const { return !si_; }
  const PKCS7_SIGNER_INFO* get() const { return si_.get(); }

  // The issuer and serial number name this certificate.
  bool isMatch(const Cert& cert) const;
  // Dotted OID of the digest algorithm, "" when empty.
  std::string digestOid() const;
  // Checks the signature over the content (or, with signed attributes, over the attributes after
  // their message digest was compared with the content's). The signature itself is checked with
  // the key's default hash.
  uint32_t verifyContent(const BinData& content, IPublicKey& key) const;

 private:
  SignerInfoPtr si_;
};

}  // namespace sigvale
