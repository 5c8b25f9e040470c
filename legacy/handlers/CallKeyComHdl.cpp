#include "legacy/handlers/CallKeyComHdl.h"

#include <openssl/crypto.h>

#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"
#include "legacy/util/TextConv.h"
#include "platform/crypto/CryptoApi.h"

namespace sigvale::legacy {

using namespace platform;

namespace {

constexpr char16_t kInitFailed[] = u"error in call com : init";
constexpr char16_t kCallFailed[] = u"error in call com : call";

// The PIN as the provider takes it: GB2312, zero-terminated; wiped when done.
class PinBytes final {
 public:
  ~PinBytes() { OPENSSL_cleanse(text_.data(), text_.size()); }
  bool convert(const std::u16string& pin) { return utf16ToGb2312(pin, text_); }
  const BYTE* data() const { return reinterpret_cast<const BYTE*>(text_.c_str()); }

 private:
  std::string text_;
};

}  // namespace

bool callKeyComHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStr("clid", clid_) && f.readStr("method", method_) &&
         f.readStrList("params", params_);
}

bool callKeyComHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  HCRYPTPROV prov = 0;
  if (!CryptAcquireContextW(&prov, nullptr, clid_.c_str(), PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    writeRetErr(w, GetLastError(), kInitFailed);
    answerUtf8 = w.finish();
    return true;
  }
  // Without a second element there is no PIN to hand over: refused like a PIN the provider
  // does not take, rather than reading past the list.
  PinBytes pin;
  bool ok = false;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (params_.size() >= 2 && pin.convert(params_[1])) {
    ok = CryptSetProvParam(prov, PP_SIGNATURE_PIN, pin.data(), 0);
    error = GetLastError();
  }
  CryptReleaseContext(prov, 0);
  if (ok) {
    writeUint(w, u"result", 0);
    writeRetOk(w);
  } else {
    writeRetErr(w, error, kCallFailed);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
