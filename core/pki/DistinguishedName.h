#pragma once
// A certificate name: an owned copy of the OpenSSL name plus one entry per attribute in encoded
// order, rendered as "dn", "reDn" and "winDn".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/pki/OsslPtr.h"

namespace sigvale {

struct NameEntry {
  std::string oidText;      // dotted OID, cut at 24 characters
  std::u16string oidTextW;  // the same text
  int32_t nid = -2;         // one of the seven reported attributes, -1 other known type, -2 unknown
  std::u16string shortName;
  std::u16string value;     // UTF-8 octets (prefix up to a bad sequence); BMP/universal by type
};

// Attribute numbers the name object reports (OpenSSL numbering).
inline constexpr int32_t kNidCommonName = 13;
inline constexpr int32_t kNidCountryName = 14;
inline constexpr int32_t kNidLocalityName = 15;
inline constexpr int32_t kNidStateOrProvinceName = 16;
inline constexpr int32_t kNidOrganizationName = 17;
inline constexpr int32_t kNidOrganizationalUnitName = 18;
inline constexpr int32_t kNidEmailAddress = 48;

class DistinguishedName final {
 public:
  DistinguishedName() = default;
  DistinguishedName(const DistinguishedName& other);
  DistinguishedName& operator=(const DistinguishedName& other);
  DistinguishedName(DistinguishedName&&) noexcept = default;
  DistinguishedName& operator=(DistinguishedName&&) noexcept = default;

  // Copies the name and builds the entry list; kDnNoName without a name.
  uint32_t init(const X509_NAME* name);

  const std::vector<NameEntry>& entries() const { return entries_; }
  const X509_NAME* name() const { return name_.get(); }

  std::u16string getDn() const;    // "label=value" pairs in encoded order, joined by ", "
  std::u16string getReDn() const;  // the same pairs in reverse order
  // getDn with every attribute of an unknown type labelled unknownLabel instead of its OID.
  std::u16string getDnLabellingUnknown(std::u16string_view unknownLabel) const;
  std::u16string getWinDn() const; // the platform's X.500 rendering of the DER name
  // Value of the index-th entry with this nid (counting from 0), or "".
  std::u16string getValue(int32_t nid, size_t index) const;
  uint32_t getDer(BinData& out) const;
  bool equals(const DistinguishedName& other) const;

 private:
  std::u16string joined(bool reversed, const std::u16string_view* unknownLabel = nullptr) const;

  X509NamePtr name_;
  std::vector<NameEntry> entries_;
};

}  // namespace sigvale
