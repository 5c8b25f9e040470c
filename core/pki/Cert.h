#pragma once
// A certificate: thin owner of one parsed X.509 certificate (or nothing). Every answer that shows a
// certificate reads it through these getters, which parse the OpenSSL object anew each time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/pki/DistinguishedName.h"
#include "core/pki/IPublicKey.h"
#include "core/pki/OsslPtr.h"

namespace sigvale {

class Cert final {
 public:
  Cert() = default;
  Cert(const Cert& other);
  Cert& operator=(const Cert& other);
  Cert(Cert&&) noexcept = default;
  Cert& operator=(Cert&&) noexcept = default;

  // Decodes one DER certificate (trailing bytes ignored); 0, or 0xFFFFFFFF when it is none.
  uint32_t init(const BinData& der);
  uint32_t init(const unsigned char* der, size_t len);
  // Takes ownership of an already parsed certificate.
  void adopt(X509* x509) { x509_.reset(x509); }

  bool empty() const { return !x509_; }
  // Possibly shared with other Certs of the same bytes (see CertCache.h): read it, never change it.
  X509* x509() const { return x509_.get(); }

  uint32_t getDer(BinData& out) const;
  uint32_t getB64(std::string& out) const;
  uint32_t getB64(std::u16string& out) const;
  // SHA-256 of the DER encoding as 64 upper-case hex digits.
  uint32_t getCertId(std::string& out) const;
  uint32_t getCertId(std::u16string& out) const;

  uint32_t getVersion() const;
  uint32_t getSN(std::u16string& out) const;
  uint32_t getSignAlg() const;
  uint32_t getAlg() const;
  uint32_t getKeyUsage() const;
  uint32_t getCrlUrl(std::u16string& out) const;
  // kCertNoExtKeyUsage (list left empty) when the extension is absent.
  uint32_t getExtKeyUsage(std::vector<std::u16string>& out) const;
  int64_t getNotBefore() const;
  int64_t getNotAfter() const;
  uint32_t getSubject(DistinguishedName& out) const;
  uint32_t getIssuer(DistinguishedName& out) const;

  // Extensions looked up by dotted OID text (exact match); the first one counts.
  bool hasExtension(const char* oid) const;
  // The value bytes of the one DER element the extension's octet string holds.
  uint32_t getExtensionValue(const char* oid, BinData& out) const;

  // The subject public key, chosen by the public-key algorithm code (RSA sizes give RSAPublicKey,
  // the SM2 curve gives SM2PublicKey); none for other keys or keys that do not load.
  std::unique_ptr<IPublicKey> getPublicKey() const;
  // Checks this certificate's signature with the issuer's public key: 0 when valid, -1 when not or
  // when the signature algorithm is not one of the three codes.
  uint32_t verifyBy(const Cert& issuer) const;

 private:
  // RSA or SM2 by the key's algorithm identifiers alone (the key bits are not decoded), with the
  // key bits; kKeyNone for other keys.
  uint32_t keyFamily(const unsigned char*& bits, int& len) const;

  X509Ptr x509_;
};

}  // namespace sigvale
