/*
 * Verifies a signature. It loads the optional Base64 certificate and reads the signature, and
 * reads the plain data only when verifyOption has the kVerifyDetached bit. verifySignedData or the
 * certificate's public key then decides. Carrier and certificate failures are error answers.
 */
#include "legacy/handlers/VerifyHdl.h"

#include "legacy/handlers/PayloadBytes.h"
#include "legacy/pki/SignedData.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

constexpr char16_t kErr[] = u"error in verify";
constexpr char16_t kErrParseIn[] = u"error in verify / parse in sign";

}  // namespace

bool verifyHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readBool("isHashSign", isHashSign_) && f.readBool("isPkcs7", isPkcs7_) &&
         f.readUint("hash", hash_) && f.readUint("verifyOption", verifyOption_) && f.readStr("b64Cert", b64Cert_) &&
         f.readUint("signInType", signInType_) && f.readStr("signInParam", signInParam_) &&
         f.readUint("plainInType", plainInType_) && f.readStr("plainInParam", plainInParam_);
}

bool verifyHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  answerUtf8.clear();
  Cert given;
  const bool withCert = !b64Cert_.empty();
  Bytes certDer;
  BinData signature, plain;
  // An empty b64Cert means no certificate; a given one that fails to decode answers 0xFF000001,
  // and one that fails to parse answers 0xFF000002.
  if (withCert && !decodeB64Text(b64Cert_, certDer)) {
    writeRetErr(w, 0xFF000001, kErr);
  } else if (withCert && !given.init(certDer)) {
    writeRetErr(w, 0xFF000002, kErr);
  } else if (const uint32_t in = parseIn(signInType_, signInParam_, signature); in != 0) {
    writeRetErr(w, in, kErrParseIn);
  } else if (const uint32_t pin = (verifyOption_ & kVerifyDetached) ? parseIn(plainInType_, plainInParam_, plain) : 0;
             pin != 0) {
    writeRetErr(w, pin, kErrParseIn);
  } else {
    Cert signer;
    bool result = false;
    // PKCS#7 without isHashSign verifies the message itself and takes the signer from it. Any
    // other form needs a certificate whose public key checks the signature, and with isHashSign
    // set the plain data is treated as a digest.
    if (isPkcs7_ && !isHashSign_) {
      result = verifySignedData(toBytes(signature), toBytes(plain), withCert ? &given : nullptr, verifyOption_, signer);
    } else if (const auto pub = given.getPublicKey()) {
      result = isHashSign_ ? pub->verifyHash(toBytes(plain), toBytes(signature))
                           : pub->verify(toBytes(plain), hash_, toBytes(signature));
      signer = given;
    }
    std::u16string signerB64;
    writeRetOk(w);
    writeBool(w, u"verifyResult", result);
    // The signer's certificate is returned only for a positive result and only when its Base64
    // encoding succeeds.
    if (result && encodeB64Text(signer.getDer(), signerB64)) writeStr(w, u"b64Cert", signerB64);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
