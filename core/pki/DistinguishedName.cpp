/*
 * Copies an OpenSSL name into an owned X509_NAME and builds one NameEntry per attribute, holding
 * its dotted OID, short name, reported-attribute number and value text. The string renderings read
 * only the entry list, while getDer, getWinDn and equals use the owned name; init fills both
 * together. Copies duplicate the OpenSSL name and moves transfer it.
 */
#include "core/pki/DistinguishedName.h"

#include <algorithm>
#include <array>

#include "core/gateway/ResultCodes.h"
#include "platform/certname/CertName.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Entries whose number is not in this list get -1 from makeEntry, so getValue cannot find them by
// their own number.
constexpr std::array<int32_t, 7> kReportedNids = {kNidCommonName, kNidCountryName, kNidLocalityName,
                                                  kNidStateOrProvinceName, kNidOrganizationName,
                                                  kNidOrganizationalUnitName, kNidEmailAddress};

// Values are read as UTF-8 octets, which is what the 8-bit string types carry in practice (teletex
// values included). BMP and universal strings hold 16- and 32-bit characters; read as UTF-8 they
// would come out as fragments, so they are converted by their type instead.
std::u16string valueText(const ASN1_STRING* value) {
  const int type = ASN1_STRING_type(value);
  if (type == V_ASN1_BMPSTRING || type == V_ASN1_UNIVERSALSTRING) {
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the buffer, and owner frees it on every path after this check.
    const int len = ASN1_STRING_to_UTF8(&utf8, value);
    if (len < 0) return {};
    OsslBuf owner(utf8);
    return text::toU16(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<size_t>(len)));
  }
  const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(value));
  return text::toU16(std::string_view(data, static_cast<size_t>(ASN1_STRING_length(value))));
}

NameEntry makeEntry(const X509_NAME_ENTRY* e) {
  NameEntry entry;
  const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
  // OBJ_obj2txt truncates to fit the buffer, so an OID longer than 24 characters is cut short.
  char oid[25] = {0};  // the entry keeps at most 24 characters of the OID
  OBJ_obj2txt(oid, sizeof oid, obj, 1);
  entry.oidText = oid;
  entry.oidTextW = text::toU16(entry.oidText);
  const int nid = OBJ_obj2nid(obj);
  // -2 marks a type OpenSSL cannot name; such entries get no short name, and joined labels them by
  // OID text.
  if (nid == NID_undef) {
    entry.nid = -2;
  } else {
    // Example: organizationName (17) is kept as 17, while a known but unreported type keeps its
    // short name and gets -1.
    entry.nid = std::find(kReportedNids.begin(), kReportedNids.end(), nid) != kReportedNids.end() ? nid : -1;
    if (const char* sn = OBJ_nid2sn(nid)) entry.shortName = text::toU16(sn);
  }
  entry.value = valueText(X509_NAME_ENTRY_get_data(e));
  return entry;
}

}  // namespace

DistinguishedName::DistinguishedName(const DistinguishedName& other)
    : name_(other.name_ ? X509_NAME_dup(other.name_.get()) : nullptr), entries_(other.entries_) {}

DistinguishedName& DistinguishedName::operator=(const DistinguishedName& other) {
  if (this != &other) {
    name_.reset(other.name_ ? X509_NAME_dup(other.name_.get()) : nullptr);
    entries_ = other.entries_;
  }
  return *this;
}

uint32_t DistinguishedName::init(const X509_NAME* name) {
  // Cleared first, so any failure leaves an empty name with no entries.
  name_.reset();
  entries_.clear();
  if (name == nullptr) return rc::kDnNoName;
  name_.reset(X509_NAME_dup(name));
  if (!name_) return rc::kDnNoName;
  const int count = X509_NAME_entry_count(name_.get());
  // Entries are read from the owned copy, in encoded order.
  for (int i = 0; i < count; ++i) entries_.push_back(makeEntry(X509_NAME_get_entry(name_.get(), i)));
  return rc::kOk;
}

std::u16string DistinguishedName::joined(bool reversed, const std::u16string_view* unknownLabel) const {
  std::vector<std::u16string> pairs;
  for (const NameEntry& e : entries_) {
    const std::u16string label =
        e.nid != -2 ? e.shortName : unknownLabel ? std::u16string(*unknownLabel) : e.oidTextW;
    pairs.push_back(label + u"=" + e.value);
  }
  // Example: entries CN=Alice then O=Acme give "CN=Alice, O=Acme", and reversed gives "O=Acme,
  // CN=Alice".
  if (reversed) std::reverse(pairs.begin(), pairs.end());
  std::u16string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += u", ";
    out += pairs[i];
  }
  return out;
}

std::u16string DistinguishedName::getDn() const { return joined(false); }

std::u16string DistinguishedName::getReDn() const { return joined(true); }

std::u16string DistinguishedName::getDnLabellingUnknown(std::u16string_view unknownLabel) const {
  return joined(false, &unknownLabel);
}

std::u16string DistinguishedName::getWinDn() const {
  BinData der;
  if (getDer(der) != rc::kOk) return {};
  const platform::CERT_NAME_BLOB blob{der.len(), der.buf()};
  const uint32_t encoding = platform::X509_ASN_ENCODING | platform::PKCS_7_ASN_ENCODING;
  // The first call asks only for the size, which counts the terminating null; a size of 1 or less
  // means an empty or failed rendering.
  const uint32_t size = platform::CertNameToStrW(encoding, &blob, platform::CERT_X500_NAME_STR, nullptr, 0);
  if (size <= 1) return {};
  std::u16string out(size, u'\0');
  const uint32_t written = platform::CertNameToStrW(encoding, &blob, platform::CERT_X500_NAME_STR, out.data(), size);
  // Drops the terminator that the second call counted.
  out.resize(written > 0 ? written - 1 : 0);
  return out;
}

std::u16string DistinguishedName::getValue(int32_t nid, size_t index) const {
  for (const NameEntry& e : entries_) {
    // Example: getValue(kNidOrganizationalUnitName, 1) returns the second OU value; with -1 it
    // walks the known but unreported attributes.
    if (e.nid != nid) continue;
    if (index == 0) return e.value;
    --index;
  }
  return {};
}

uint32_t DistinguishedName::getDer(BinData& out) const {
  out.clear();
  if (!name_) return rc::kDnEmpty;
  return derOf(name_.get(), i2d_X509_NAME, out) ? rc::kOk : rc::kDnEmpty;
}

bool DistinguishedName::equals(const DistinguishedName& other) const {
  // Two empty names are not equal.
  return name_ && other.name_ && X509_NAME_cmp(name_.get(), other.name_.get()) == 0;
}

}  // namespace sigvale
