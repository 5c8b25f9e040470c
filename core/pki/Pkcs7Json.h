#pragma once
// The "pkcs7Info" object of a message. Like the other model writers it writes a value, so the
// caller writes the member key first.
#include "core/gateway/Json.h"
#include "core/pki/Pkcs7.h"

namespace sigvale {

// Stands in for content that is not UTF-8 text.
inline constexpr char16_t kBinContentText[] = u"[ maybe bin content ]";

// "isSigned", "isEnvelop", "hasCerts", "hasContent", then on request "certs" (Base64 DER of the
// embedded certificates), "content" (the inner data as UTF-8 text up to its first zero byte) and
// "b64" (the whole message). Everything is read before anything is written, so on false (a
// certificate or the content cannot be read) the writer is left untouched.
bool writePkcs7Info(JsonWriter& w, const Pkcs7& p7, bool needCerts, bool needContent, bool needB64);

}  // namespace sigvale
