/*
 * Renders a message as the pkcs7Info JSON object. contentText turns the inner data into text.
 * writePkcs7Info gathers the certificates, the content and the Base64 into locals before it emits
 * any member.
 */
#include "core/pki/Pkcs7Json.h"

#include <vector>

#include "core/gateway/AnswerWriters.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

std::u16string contentText(const BinData& content) {
  std::string_view bytes = content.view();
  // Cuts at the first zero byte, or keeps everything when there is none: "ab\0cd" becomes "ab".
  bytes = bytes.substr(0, bytes.find('\0'));
  std::u16string text;
  // Bytes that are not valid UTF-8 are replaced by the fixed marker text.
  return text::utf8ToUtf16(bytes, text) ? text : std::u16string(kBinContentText);
}

}  // namespace

bool writePkcs7Info(JsonWriter& w, const Pkcs7& p7, bool needCerts, bool needContent, bool needB64) {
  const bool hasCerts = p7.hasCerts();
  const bool hasContent = p7.hasContent();
  std::vector<std::u16string> certs;
  if (hasCerts && needCerts) {
    for (int i = 0; i < p7.getNumOfCert(); ++i) {
      Cert cert;
      std::u16string b64;
      // A certificate that cannot be copied or encoded fails the whole call, not just its own
      // entry.
      if (p7.getCert(i, cert) != 0 || cert.getB64(b64) != 0) return false;
      certs.push_back(std::move(b64));
    }
  }
  std::u16string content;
  if (hasContent && needContent) {
    BinData bytes;
    if (p7.getContent(bytes) != 0) return false;
    content = contentText(bytes);
  }
  std::u16string b64;
  if (needB64 && p7.getB64(b64) != 0) return false;

  w.StartObject();
  writeBool(w, u"isSigned", p7.isSigned());
  writeBool(w, u"isEnvelop", p7.isEnvelop());
  writeBool(w, u"hasCerts", hasCerts);
  writeBool(w, u"hasContent", hasContent);
  if (hasCerts && needCerts) {
    writeKey(w, u"certs");
    w.StartArray();
    // Each string is written with its explicit length, taken from the collected vector.
    for (const auto& c : certs) w.String(c.data(), static_cast<rapidjson::SizeType>(c.size()));
    w.EndArray();
  }
  if (hasContent && needContent) writeStr(w, u"content", content);
  if (needB64) writeStr(w, u"b64", b64);
  w.EndObject();
  return true;
}

}  // namespace sigvale
