// SM2 encryption to a token's encryption certificate and decryption with its key. Decryption
// unlocks the key through SKF, then runs through the token's CryptoAPI provider of the same name.
#include <algorithm>

#include "core/csp/CSPPrivateKey.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"
#include "core/token/TokenHandlers.h"
#include "core/token/TokenSteps.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

constexpr uint32_t kKeyAlgSm2 = 17;

uint32_t writeB64Result(JsonWriter& writer, const BinData& bytes) {
  writeStr(writer, u"result", text::toU16(b64Encode(bytes)));
  return writeRet(writer, rc::kOk);
}

}  // namespace

uint32_t EncryptHdl::doGetResp(JsonWriter& writer) {
  log().debug("EncryptHdl getResp");
  const BinData plain = decodeB64Field(req_.plain);
  SkfProv* prov = nullptr;
  TokenCert found;
  if (lookupTokenCert(req_.certid, false, prov, found)) return writeRet(writer, kTokenFail);
  std::unique_ptr<IPublicKey> key = found.cert().getPublicKey();
  BinData cipher;
  // A failed encryption (no data, a key that does not load) is reported, not answered as an
  // empty ciphertext.
  if (!key || logStep("encrypt", key->encrypt(plain, cipher)) != rc::kOk) return writeRet(writer, kTokenFail);
  return writeB64Result(writer, cipher);
}

uint32_t DecryptHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).str(u"certid", certid_).str(u"encdata", encdata_).result();
}

uint32_t DecryptHdl::doGetResp(JsonWriter& writer) {
  log().debug("DecryptHdl getResp");
  const BinData cipher = decodeB64Field(encdata_);
  SkfProv* prov = nullptr;
  TokenCert found;
  if (lookupTokenCert(certid_, false, prov, found)) return writeRet(writer, kTokenFail);
  SkfKeyHandles handles;
  PriKeyInfo location;
  std::u16string pin;
  if (unlockTokenKey(*prov, found, handles, location, &pin)) return writeRet(writer, kTokenFail);
  location.providerName = kTokenProviderName;
  location.providerType = platform::PROV_RSA_FULL;
  CSPPrivateKey key;
  logStep("open csp key", key.openWithAlg(location, kKeyAlgSm2));
  logStep("set pin", key.setPin(pin));
  std::fill(pin.begin(), pin.end(), u'\0');
  BinData plain;
  const uint32_t rv = logStep("csp decrypt", key.decrypt(cipher, plain));
  handles.close();
  if (rv != rc::kOk) return writeRet(writer, kTokenFail);
  return writeB64Result(writer, plain);
}

}  // namespace sigvale
