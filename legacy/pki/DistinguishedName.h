#pragma once
// DistinguishedName: an X.509 name as the legacy server shows it. Entries keep certificate order,
// each with its dotted OID, its attribute (one of the seven the answers list, or none), the crypto
// library's short name ("UNDEF" for attributes it does not know) and its value: the attribute's
// raw bytes read as UTF-8 ("" when they are not UTF-8, whatever the ASN.1 string type says).
// These renderings are the legacy server's own; the core library renders names differently.
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace sigvale::legacy {

enum class NameAttr { None, CN, C, L, ST, O, OU, E };

struct NameEntry {
  std::string oid;        // dotted, at most 24 characters
  NameAttr attr = NameAttr::None;
  std::string shortName;  // "CN", "C", "L", "ST", "O", "OU", "emailAddress", "UNDEF", ...
  std::u16string value;
};

class DistinguishedName final {
 public:
  DistinguishedName() = default;
  // Takes a copy of name (null gives the empty name).
  explicit DistinguishedName(const X509_NAME* name);
  ~DistinguishedName();
  DistinguishedName(const DistinguishedName& other);
  DistinguishedName& operator=(const DistinguishedName& other);

  const std::vector<NameEntry>& entries() const { return entries_; }
  // "CN=a, OU=b, ..." in certificate order.
  std::u16string getDn() const;
  // The same, last entry first.
  std::u16string getReDn() const;
  // The platform's X.500 rendering of the DER name (CertNameToStrW, CERT_X500_NAME_STR).
  std::u16string getWinDn() const;
  // Value of the n-th entry (from 0) with that attribute; "" when there is none.
  std::u16string getValue(NameAttr attr, size_t n) const;
  // Equal in the crypto library's name comparison; two empty names are equal.
  bool equals(const DistinguishedName& other) const;
  bool equals(const X509_NAME* other) const;

 private:
  std::u16string render(bool reverse) const;
  X509_NAME* name_ = nullptr;
  std::vector<NameEntry> entries_;
};

}  // namespace sigvale::legacy
