/*
 * Serializes certificates, distinguished names and private-key locations into one JSON shape
 * through the gateway's writer helpers. writeCertAndKeyInfo nests writeCertInfo and
 * writePriKeyInfo, and writeCertInfo nests writeDn for subject and issuer. Each writer emits one
 * value, so the caller has already written its key. Getter return codes are ignored, and each
 * member is written from whatever the getter left in its output.
 */
#include "core/pki/CertJson.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/gateway/AnswerWriters.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Writes a keyless UTF-16 string, as needed for array elements.
void str(JsonWriter& w, std::u16string_view v) { w.String(v.data(), static_cast<rapidjson::SizeType>(v.size())); }

// Times before 1970 have no unsigned form; they are shown as 0.
void timeMember(JsonWriter& w, std::u16string_view k, int64_t seconds) {
  writeKey(w, k);
  w.Uint64(seconds > 0 ? static_cast<uint64_t>(seconds) : 0);
}

// Value text of a reported extension: the value bytes up to the first zero byte, as UTF-8.
std::u16string extensionText(const BinData& value) {
  const std::string_view bytes = value.view();
  // With no zero byte, find gives npos and substr keeps the whole value; a value that starts with
  // a zero byte gives empty text.
  return text::toU16(bytes.substr(0, bytes.find('\0')));
}

struct NameKey {
  int32_t nid;
  const char16_t* key;
};

// Fixes the order of the "names" array: every CN value first, then C, L, ST, O, OU and E, each as
// a one-member object.
constexpr NameKey kNameKeys[] = {
    {kNidCommonName, u"CN"},         {kNidCountryName, u"C"},          {kNidLocalityName, u"L"},
    {kNidStateOrProvinceName, u"ST"}, {kNidOrganizationName, u"O"},     {kNidOrganizationalUnitName, u"OU"},
    {kNidEmailAddress, u"E"},
};

constexpr size_t kMaxValuesPerAttribute = 20;

}  // namespace

void writeDn(JsonWriter& w, const DistinguishedName& name) {
  w.StartObject();
  writeStr(w, u"dn", name.getDn());
  writeStr(w, u"reDn", name.getReDn());
  writeStr(w, u"winDn", name.getWinDn());
  writeKey(w, u"names");
  w.StartArray();
  for (const NameKey& nk : kNameKeys) {
    // Values are fetched by index until the first empty one, at most 20 per attribute, so an empty
    // value stops the listing of that attribute.
    for (size_t i = 0; i < kMaxValuesPerAttribute; ++i) {
      const std::u16string value = name.getValue(nk.nid, i);
      if (value.empty()) break;
      w.StartObject();
      writeStr(w, nk.key, value);
      w.EndObject();
    }
  }
  w.EndArray();
  w.EndObject();
}

void writeCertInfo(JsonWriter& w, const Cert& cert, bool withB64) {
  std::u16string text;
  w.StartObject();
  writeUint(w, u"ver", cert.getVersion());
  cert.getSN(text);
  writeStr(w, u"SN", text);
  writeUint(w, u"signAlg", cert.getSignAlg());
  writeUint(w, u"keyUsage", cert.getKeyUsage());
  cert.getCrlUrl(text);
  writeStr(w, u"crlUrl", text);

  std::vector<std::u16string> usages;
  cert.getExtKeyUsage(usages);
  writeKey(w, u"extKeyUsage");
  w.StartArray();
  for (const auto& u : usages) str(w, u);
  w.EndArray();

  writeUint(w, u"pubKeyAlg", cert.getAlg());
  timeMember(w, u"notBefore", cert.getNotBefore());
  timeMember(w, u"notAfter", cert.getNotAfter());
  cert.getCertId(text);
  writeStr(w, u"certId", text);
  // Cleared so that when withB64 is false, "b64" is written as an empty string rather than
  // repeating the certificate id.
  text.clear();
  if (withB64) cert.getB64(text);
  writeStr(w, u"b64", text);

  DistinguishedName name;
  cert.getSubject(name);
  writeKey(w, u"subject");
  writeDn(w, name);
  // A fresh object for the issuer, so nothing read for the subject can carry over into it.
  name = DistinguishedName();
  cert.getIssuer(name);
  writeKey(w, u"issuer");
  writeDn(w, name);

  writeKey(w, u"extension");
  w.StartArray();
  for (const char* oid : kReportedExtensionOids) {
    BinData value;
    // An extension that is absent, or whose value cannot be read, is left out of the array rather
    // than written empty.
    if (!cert.hasExtension(oid) || cert.getExtensionValue(oid, value) != 0) continue;
    w.StartObject();
    writeStr(w, u"oid", text::toU16(oid));
    writeStr(w, u"value", extensionText(value));
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

void writePriKeyInfo(JsonWriter& w, const PriKeyInfo& info) {
  w.StartObject();
  writeStr(w, u"providerName", info.providerName);
  writeUint(w, u"providerType", info.providerType);
  writeUint(w, u"providerDevType", info.providerDevType);
  writeStr(w, u"appName", info.appName);
  writeStr(w, u"containerName", info.containerName);
  writeBool(w, u"isSignKey", info.isSignKey);
  w.EndObject();
}

void writeCertAndKeyInfo(JsonWriter& w, const CertAndKeyInfo& record, bool withB64) {
  w.StartObject();
  writeKey(w, u"cert");
  writeCertInfo(w, record.cert, withB64);
  writeBool(w, u"hasKey", record.hasKey);
  writeKey(w, u"priKeyInfo");
  writePriKeyInfo(w, record.priKeyInfo);
  w.EndObject();
}

}  // namespace sigvale
