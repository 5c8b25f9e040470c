/*
 * Reads an X509_NAME into a list of entries once, at construction, and answers the legacy name
 * texts from that list. The object owns a duplicate of the name, which getWinDn encodes again for
 * the platform renderer and which equals compares. Copies duplicate it again and never share it.
 * readEntries maps each entry to one of the seven listed attributes and a short name, and converts
 * its value from UTF-8 to UTF-16.
 */
#include "legacy/pki/DistinguishedName.h"

#include <openssl/objects.h>

#include "platform/certname/CertName.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

namespace {

// These are the seven attributes the answers list by key; every other NID, including unknown ones,
// maps to None and so never matches in getValue.
NameAttr attrOf(int nid) {
  switch (nid) {
    case NID_commonName:
      return NameAttr::CN;
    case NID_countryName:
      return NameAttr::C;
    case NID_localityName:
      return NameAttr::L;
    case NID_stateOrProvinceName:
      return NameAttr::ST;
    case NID_organizationName:
      return NameAttr::O;
    case NID_organizationalUnitName:
      return NameAttr::OU;
    case NID_pkcs9_emailAddress:
      return NameAttr::E;
    default:
      return NameAttr::None;
  }
}

std::vector<NameEntry> readEntries(const X509_NAME* name) {
  std::vector<NameEntry> out;
  const int count = name ? X509_NAME_entry_count(name) : 0;
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(e);
    NameEntry entry;
    // 25 bytes hold at most 24 characters, so OBJ_obj2txt truncates longer dotted OIDs; the flag 1
    // makes the text always numeric, never a name.
    char oid[25] = {};
    OBJ_obj2txt(oid, sizeof oid, obj, 1);
    entry.oid = oid;
    const int nid = OBJ_obj2nid(obj);
    entry.attr = attrOf(nid);
    const char* sn = OBJ_nid2sn(nid);
    entry.shortName = sn ? sn : "UNDEF";
    if (data != nullptr) {
      std::string raw(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)), size_t(ASN1_STRING_length(data)));
      // A value that is not valid UTF-8 becomes empty instead of partly converted.
      if (!text::utf8ToUtf16(raw, entry.value)) entry.value.clear();
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

DistinguishedName::DistinguishedName(const X509_NAME* name)
    : name_(name ? X509_NAME_dup(name) : nullptr), entries_(readEntries(name_)) {}

DistinguishedName::~DistinguishedName() { X509_NAME_free(name_); }

DistinguishedName::DistinguishedName(const DistinguishedName& other) : DistinguishedName(other.name_) {}

DistinguishedName& DistinguishedName::operator=(const DistinguishedName& other) {
  if (this != &other) {
    X509_NAME_free(name_);
    name_ = other.name_ ? X509_NAME_dup(other.name_) : nullptr;
    entries_ = other.entries_;
  }
  return *this;
}

std::u16string DistinguishedName::render(bool reverse) const {
  std::u16string out;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // For reverse, i counts from the end: with 3 entries the positions are 2, 1, 0.
    const NameEntry& e = entries_[reverse ? entries_.size() - 1 - i : i];
    if (i != 0) out += u", ";
    out += text::toU16(e.shortName);
    out += u'=';
    out += e.value;
  }
  return out;
}

std::u16string DistinguishedName::getDn() const { return render(false); }
std::u16string DistinguishedName::getReDn() const { return render(true); }

std::u16string DistinguishedName::getWinDn() const {
  if (name_ == nullptr || entries_.empty()) return u"";
  unsigned char* der = nullptr;
  const int len = i2d_X509_NAME(name_, &der);
  if (len <= 0) return u"";
  const platform::CERT_NAME_BLOB blob{uint32_t(len), der};
  const uint32_t enc = platform::X509_ASN_ENCODING | platform::PKCS_7_ASN_ENCODING;
  std::u16string out;
  // The first call, with no buffer, returns the length needed including the terminating null; a
  // result of 1 means an empty string, so nothing is fetched.
  const uint32_t need = platform::CertNameToStrW(enc, &blob, platform::CERT_X500_NAME_STR, nullptr, 0);
  if (need > 1) {
    out.resize(need);
    const uint32_t got = platform::CertNameToStrW(enc, &blob, platform::CERT_X500_NAME_STR, out.data(), need);
    // got also counts the null, which is dropped, e.g. "C=CN" needs 5 and keeps 4.
    out.resize(got > 0 ? got - 1 : 0);
  }
  OPENSSL_free(der);
  return out;
}

std::u16string DistinguishedName::getValue(NameAttr attr, size_t n) const {
  if (attr == NameAttr::None) return u"";
  for (const NameEntry& e : entries_) {
    if (e.attr != attr) continue;
    // n counts only entries with this attribute: for OU=a, CN=b, OU=c, getValue(OU, 1) gives "c".
    if (n == 0) return e.value;
    --n;
  }
  return u"";
}

bool DistinguishedName::equals(const X509_NAME* other) const {
  // When either side is null, the names are equal only when both sides are empty, meaning null or
  // without entries.
  if (name_ == nullptr || other == nullptr) return (name_ == nullptr || entries_.empty()) &&
                                                   (other == nullptr || X509_NAME_entry_count(other) == 0);
  return X509_NAME_cmp(name_, other) == 0;
}

bool DistinguishedName::equals(const DistinguishedName& other) const { return equals(other.name_); }

}  // namespace sigvale::legacy
