#pragma once
// Cert: one parsed X.509 certificate (or none) with the legacy server's readings of its fields.
// A Cert without a certificate answers "" for every text and 0 for every number. The readings
// (time texts, signAlg 81/98, key usage byte, CRL URL) are the legacy answers' own and differ from
// the core library's certificate model.
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "legacy/pki/DistinguishedName.h"
#include "legacy/pki/LegacyAlg.h"
#include "legacy/pki/PublicKey.h"

namespace sigvale::legacy {

class Cert final {
 public:
  Cert() = default;
  ~Cert();
  Cert(const Cert& other);
  Cert& operator=(const Cert& other);

  // Replaces the held certificate when der begins with one that parses; false (old one kept) else.
  bool init(const Bytes& der);
  // Holds another reference to an already parsed certificate (x not null), replacing the held one.
  void share(X509* x);
  bool empty() const { return x509_ == nullptr; }
  const X509* x509() const { return x509_; }

  Bytes getDer() const;
  // 64 upper-case hexadecimal characters of SHA-256 over the DER bytes.
  std::string getCertId() const;
  // 0 for v1, 2 for v3.
  uint32_t getVersion() const;
  // Upper-case hexadecimal serial number without leading zero bytes ("0", "-..." for negatives).
  std::string getSN() const;
  // "Jan  5 11:38:49 2022 GMT"; "Bad time value" when the time has no GeneralizedTime form.
  std::string getNotBefore() const;
  std::string getNotAfter() const;
  // 81 for signature algorithms under 1.2.156.10197 (SM2/SM3), 98 for any other.
  uint32_t getSignAlg() const;
  // First byte of the key-usage bits (0x80 digitalSignature ... 0x01 encipherOnly); 0 without.
  uint32_t getKeyUsage() const;
  // The first distribution point's first full name when it is a URI; "" otherwise.
  std::string getCrlUrl() const;
  // Extended-key-usage OIDs, dotted, in certificate order.
  std::vector<std::string> getExtKeyUsage() const;
  // SM2 (id-ecPublicKey with the SM2 curve) or RSA key of the certificate; null for other keys.
  std::unique_ptr<IPublicKey> getPublicKey() const;
  DistinguishedName getSubject() const;
  DistinguishedName getIssuer() const;

 private:
  X509* x509_ = nullptr;
};

// The legacy rendering of a certificate time: converted to GeneralizedTime and printed as
// "%s %2d %02d:%02d:%02d%.*s %d%s" (month, day, time, fraction, year, " GMT" for Z); null gives "".
std::string renderCertTime(const ASN1_TIME* t);

}  // namespace sigvale::legacy
