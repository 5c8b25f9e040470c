#pragma once
// Builds unusual certificates through the OpenSSL API for the cases the openssl command cannot
// make: raw extension bytes, odd serials, odd public-key parameters.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace sigvale::test {

class CertBuilder {
 public:
  CertBuilder();
  ~CertBuilder();
  CertBuilder(const CertBuilder&) = delete;
  CertBuilder& operator=(const CertBuilder&) = delete;

  CertBuilder& serial(long value);
  CertBuilder& subjectEntry(const std::string& field, const std::string& utf8Value);
  // An attribute of this ASN.1 string type (V_ASN1_...) with these exact content octets.
  CertBuilder& subjectEntryOfType(const std::string& field, int type, const std::string& octets);
  // Extension with these exact DER bytes as its octet-string content.
  CertBuilder& extension(const std::string& oid, const std::string& content);
  // Replaces the subject public key by id-ecPublicKey with this curve OID and these key bits.
  CertBuilder& ecKey(const std::string& curveOid, const std::string& keyBits);
  // Signs (RSA with SHA-256) and returns the DER certificate.
  std::string der();

 private:
  X509* x_;
  EVP_PKEY* key_;
};

// The 65-byte uncompressed public point of a fresh SM2 key, made by OpenSSL.
std::string freshSm2Point();

}  // namespace sigvale::test
