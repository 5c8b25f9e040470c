#pragma once
// The legacy certificate JSON: writeCertInfo and writeDn emit their members into any writer with
// RapidJSON's SAX interface (StartObject, Key, String, Uint, StartArray, ...), which is what the
// answer writer of the legacy server is. Member order and keys are fixed; the core library's
// certificate JSON has other members and is not used here.
#include <openssl/evp.h>

#include <string>

#include "legacy/pki/RSAPublicKey.h"
#include "legacy/pki/StoreCertInfo.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

// "pubKeyAlg" of a certificate key: RSA by modulus 128, 256, 512 bytes gives 1, 2, 3, other RSA
// 16, SM2 17; 0 when the certificate has no such key (the member is then left out).
uint32_t pubKeyAlgCode(const Cert& cert);

namespace detail {
template <class W>
void member(W& w, const char* key, const std::string& utf8) {
  w.Key(key);
  w.String(utf8.data(), static_cast<unsigned>(utf8.size()), true);
}
template <class W>
void member(W& w, const char* key, const std::u16string& text) {
  member(w, key, text::toU8(text));
}
template <class W>
void member(W& w, const char* key, uint32_t n) {
  w.Key(key);
  w.Uint(n);
}
std::string base64(const Bytes& bytes);
}  // namespace detail

// Attributes of "names" in their order, with their keys (the email attribute is "E").
inline constexpr struct {
  NameAttr attr;
  const char* key;
} kNameKeys[] = {{NameAttr::CN, "CN"}, {NameAttr::C, "C"},   {NameAttr::L, "L"}, {NameAttr::ST, "ST"},
                 {NameAttr::O, "O"},   {NameAttr::OU, "OU"}, {NameAttr::E, "E"}};
// At most this many values are listed per attribute.
inline constexpr size_t kMaxValuesPerAttr = 20;

// {"dn": ..., "reDn": ..., "winDn": ..., "names": [{"CN": ...}, {"OU": ...}, ...]}
template <class W>
void writeDn(W& w, const DistinguishedName& dn) {
  w.StartObject();
  detail::member(w, "dn", dn.getDn());
  detail::member(w, "reDn", dn.getReDn());
  detail::member(w, "winDn", dn.getWinDn());
  w.Key("names");
  w.StartArray();
  for (const auto& k : kNameKeys) {
    for (size_t n = 0; n < kMaxValuesPerAttr; ++n) {
      const std::u16string v = dn.getValue(k.attr, n);
      if (v.empty()) break;
      w.StartObject();
      detail::member(w, k.key, v);
      w.EndObject();
    }
  }
  w.EndArray();
  w.EndObject();
}

// One certificate object; "b64" only when withB64.
template <class W>
void writeCertInfo(W& w, const StoreCertInfo& info, bool withB64) {
  const Cert& c = info.cert;
  w.StartObject();
  detail::member(w, "ver", c.getVersion());
  detail::member(w, "SN", c.getSN());
  detail::member(w, "notBefore", c.getNotBefore());
  detail::member(w, "notAfter", c.getNotAfter());
  detail::member(w, "signAlg", c.getSignAlg());
  detail::member(w, "keyUsage", c.getKeyUsage());
  detail::member(w, "crlUrl", c.getCrlUrl());
  w.Key("extKeyUsage");
  w.StartArray();
  for (const std::string& oid : c.getExtKeyUsage()) w.String(oid.data(), static_cast<unsigned>(oid.size()), true);
  w.EndArray();
  if (const uint32_t alg = pubKeyAlgCode(c); alg != 0) detail::member(w, "pubKeyAlg", alg);
  w.Key("subject");
  writeDn(w, c.getSubject());
  w.Key("issuer");
  writeDn(w, c.getIssuer());
  detail::member(w, "certID", info.certID);
  if (withB64) detail::member(w, "b64", detail::base64(c.getDer()));
  detail::member(w, "keyStoreName", info.keyStoreName);
  detail::member(w, "keyStoreType", info.keyStoreType);
  detail::member(w, "certStoreName", info.certStoreName);
  detail::member(w, "certContainerName", info.certContainerName);
  detail::member(w, "certKeySpec", info.certKeySpec);
  w.EndObject();
}

}  // namespace sigvale::legacy
