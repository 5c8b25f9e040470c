// Detached SM2 signatures with the token's signature key, and their verification.
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/DataReader.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/services/HandlerSteps.h"
#include "core/token/TokenHandlers.h"
#include "core/token/TokenSteps.h"

namespace sigvale {

namespace {

// Hash algorithm code for SM3 passed to makeSignedData.
constexpr uint32_t kHashSm3 = 0x21;

// Signs content (data, or its SM3-with-Z digest) with the key of the certificate named by certid
// and answers the Base64 message.
uint32_t signAndAnswer(JsonWriter& writer, const std::u16string& certid, const BinData* data, IDataReader* file) {
  SkfProv* prov = nullptr;
  TokenCert found;
  // Only a signature certificate can match here; an unknown certid answers kTokenFail.
  if (lookupTokenCert(certid, true, prov, found)) return writeRet(writer, kTokenFail);
  // message is declared outside the block so it outlives handles and location, whose lifetime ends
  // before the message is encoded.
  Pkcs7 message;
  {
    SkfKeyHandles handles;
    PriKeyInfo location;
    if (unlockTokenKey(*prov, found, handles, location)) return writeRet(writer, kTokenFail);
    BinData digest;
    // For a file, the SM3-with-Z digest of its content is signed; otherwise the raw bytes are.
    // Exactly one of data and file is given by the callers.
    if (file) {
      std::unique_ptr<IPublicKey> key = found.cert().getPublicKey();
      if (!key || logStep("digest file", digestWithZ(file, *key, digest))) return writeRet(writer, kTokenFail);
    }
    // The second-to-last flag is true only for files, i.e. when the content passed in is the
    // digest rather than the data.
    const uint32_t rv = makeSignedData(file ? digest : *data, found.cert(), &handles.key, kHashSm3, false, false, true,
                                       file != nullptr, message);
    // A signing failure answers kTokenFail2, unlike lookup and unlock failures, which answer
    // kTokenFail.
    if (logStep("make signed data", rv)) return writeRet(writer, kTokenFail2);
  }
  std::u16string b64;
  if (logStep("pkcs7 base64", message.getB64(b64))) return writeRet(writer, kTokenFail);
  writeStr(writer, u"result", b64);
  return writeRet(writer, rc::kOk);
}

}  // namespace

uint32_t SigndataHdl::doGetResp(JsonWriter& writer) {
  log().debug("SigndataHdl getResp");
  // Undecodable Base64 is signed as empty data.
  const BinData data = decodeB64Field(req_.plain);
  return signAndAnswer(writer, req_.certid, &data, nullptr);
}

uint32_t SignfileHdl::doGetResp(JsonWriter& writer) {
  log().debug("SignfileHdl getResp");
  logField("plain", req_.plain);
  FileDataReader file;
  // The open result is only logged; digestWithZ then fails on the unopened reader, answering
  // kTokenFail.
  logStep("open file", file.open(req_.plain));  // a file that did not open fails the digest
  return signAndAnswer(writer, req_.certid, nullptr, &file);
}

uint32_t VerifysignHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifysignHdl getResp");
  const BinData data = decodeB64Field(req_.plain);
  const BinData sign = decodeB64Field(req_.sign);
  SkfProv* prov = nullptr;
  TokenCert found;
  if (lookupTokenCert(req_.certid, true, prov, found)) return writeRet(writer, kTokenFail);
  Pkcs7 message;
  // A signature that does not parse as PKCS#7 answers kTokenFail2.
  if (logStep("pkcs7 init", message.init(sign))) return writeRet(writer, kTokenFail2);
  int certIndex = -1;
  // The verification code itself becomes "result", with 0 meaning valid; ret stays 0 whenever the
  // message parsed.
  writeUint(writer, u"result", logStep("verify detached", message.verifyDetached(data, certIndex)));
  return writeRet(writer, rc::kOk);
}

uint32_t VerifyfilesignHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifyfilesignHdl getResp");
  logField("plain", req_.plain);
  FileDataReader file;
  logStep("open file", file.open(req_.plain));
  const BinData sign = decodeB64Field(req_.sign);
  SkfProv* prov = nullptr;
  TokenCert found;
  if (lookupTokenCert(req_.certid, true, prov, found)) return writeRet(writer, kTokenFail);
  BinData digest;
  {
    std::unique_ptr<IPublicKey> key = found.cert().getPublicKey();
    // The digest is recomputed with the certificate's own key, so it matches only if the signer
    // used that key and the default identifier.
    if (!key || logStep("digest file", digestWithZ(&file, *key, digest))) return writeRet(writer, kTokenFail);
  }
  Pkcs7 message;
  if (logStep("pkcs7 init", message.init(sign))) return writeRet(writer, kTokenFail2);
  // An invalid signature answers only ret kTokenFail and no "result", unlike verifysign, which
  // reports the outcome in "result".
  if (logStep("verify hash", verifyDetachedHash(message, digest, found.cert()))) return writeRet(writer, kTokenFail);
  writeUint(writer, u"result", rc::kOk);
  return writeRet(writer, rc::kOk);
}

}  // namespace sigvale
