/*
 * Reads a PKCS#7 message through parseIn, parses it, gathers its kind and parts into Pkcs7Info
 * with describe and writes them with writeInfo. The request flags "certs", "content" and "b64"
 * decide which optional parts are filled and written. Input, parse and description failures each
 * answer their own code.
 */
#include "legacy/handlers/ParsePkcs7Hdl.h"

#include <optional>
#include <vector>

#include "legacy/handlers/PayloadBytes.h"
#include "legacy/pki/Pkcs7Parts.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

namespace {

constexpr char16_t kErrParseIn[] = u"error in parse pkcs7 / parse in";

// Filled by describe and read only by writeInfo. The four flags are always set; the list and
// optionals are filled only as the request asks.
struct Pkcs7Info {
  bool isSigned = false;
  bool isEnvelop = false;
  bool hasCerts = false;
  bool hasContent = false;
  std::vector<std::u16string> certs;      // Base64 DER, when asked for
  std::optional<std::u16string> content;  // when asked for and present
  std::optional<std::u16string> b64;      // when asked for
};

// The signed content as text up to its first U+0000; a placeholder for content that is not UTF-8.
std::u16string contentText(const ASN1_OCTET_STRING* data) {
  std::u16string text;
  // Exactly data->length bytes, not a C string, so zero bytes are kept until the cut below.
  const std::string_view bytes(reinterpret_cast<const char*>(data->data), static_cast<size_t>(data->length));
  // Empty content gives an empty text with no conversion.
  if (!bytes.empty() && !utf8ToUtf16(bytes, text)) return u"[ maybe bin content ]";
  // Cuts at the first U+0000; with none, find returns npos and the whole text stays. For example,
  // "ab\0cd" gives "ab".
  return text.substr(0, text.find(u'\0'));
}

// False when a certificate or the message cannot be encoded again.
bool describe(PKCS7* p7, bool wantCerts, bool wantContent, bool wantB64, Pkcs7Info& info) {
  info.isSigned = PKCS7_type_is_signed(p7) && p7->d.sign != nullptr;
  info.isEnvelop = PKCS7_type_is_enveloped(p7);
  const PKCS7_SIGNED* sd = info.isSigned ? p7->d.sign : nullptr;
  // Any message that is not signed data reports hasCerts true. Its certs list stays empty because
  // there is no signed part to read them from.
  info.hasCerts = !info.isSigned || sd->cert != nullptr;
  const PKCS7* inner = sd != nullptr ? sd->contents : nullptr;
  // Content counts only when the signed inner content is of type data and has a value, so an
  // enveloped message never reports content here.
  info.hasContent = inner != nullptr && PKCS7_type_is_data(inner) && inner->d.data != nullptr;
  if (info.hasCerts && wantCerts && sd != nullptr) {
    for (int i = 0; i < sk_X509_num(sd->cert); ++i) {
      std::u16string text;
      unsigned char* der = nullptr;
      const int n = i2d_X509(sk_X509_value(sd->cert, i), &der);
      const bool ok = n > 0 && encodeB64Text(Bytes(der, der + n), text);
      OPENSSL_free(der);
      // One certificate that cannot be encoded fails the whole description.
      if (!ok) return false;
      info.certs.push_back(std::move(text));
    }
  }
  if (info.hasContent && wantContent) info.content = contentText(inner->d.data);
  if (wantB64) {
    Bytes whole;
    std::u16string text;
    if (!p7::encode(p7, whole) || !encodeB64Text(whole, text)) return false;
    info.b64 = std::move(text);
  }
  return true;
}

void writeInfo(AnswerWriter& w, const Pkcs7Info& info, bool wantCerts) {
  w.key(u"pkcs7Info").startObject();
  writeBool(w, u"isSigned", info.isSigned);
  writeBool(w, u"isEnvelop", info.isEnvelop);
  writeBool(w, u"hasCerts", info.hasCerts);
  writeBool(w, u"hasContent", info.hasContent);
  // Same condition as the fill in describe; the array is written even when it is empty.
  if (info.hasCerts && wantCerts) {
    w.key(u"certs").startArray();
    for (const std::u16string& c : info.certs) w.str(c);
    w.endArray();
  }
  if (info.content) writeStr(w, u"content", *info.content);
  if (info.b64) writeStr(w, u"b64", *info.b64);
  w.endObject();
}

}  // namespace

bool parsePkcs7Hdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("inType", inType_) && f.readStr("inParam", inParam_) &&
         f.readBool("certs", certs_) && f.readBool("content", content_) && f.readBool("b64", b64_);
}

bool parsePkcs7Hdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  answerUtf8.clear();
  BinData input;
  p7::Pkcs7Ptr p7;
  Pkcs7Info info;
  if (const uint32_t in = parseIn(inType_, inParam_, input); in != 0) {
    writeRetErr(w, in, kErrParseIn);
  } else if (!(p7 = p7::parse(toBytes(input)))) {
    writeRetErr(w, 0xFF000001, kErrParseIn);
  } else if (!describe(p7.get(), certs_, content_, b64_, info)) {
    writeRetErr(w, 0xFF000002, u"error in parse pkcs7");
  } else {
    writeRetOk(w);
    writeInfo(w, info, certs_);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
