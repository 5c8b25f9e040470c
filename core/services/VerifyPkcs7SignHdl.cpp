/*
 * Verifies a PKCS#7 signature as "verifyOption" directs. The content comes either from the message
 * or from a separate input. The certificate comes either from the message or from "b64cert". The
 * given certificate and content are gathered only when their bits are set. The signed data is then
 * loaded and parsed, and verifyPkcs7 runs each matching combination. On success the certificate
 * that verified is answered as Base64.
 */
#include "core/services/VerifyPkcs7SignHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/RequestReaders.h"
#include "core/pki/Pkcs7.h"
#include "core/services/HdlSteps.h"

namespace sigvale {

namespace {

// code starts as kGenericFailure, so an option with no content bit or no certificate bit reports
// failure.
struct Pkcs7Check {
  uint32_t code = rc::kGenericFailure;
  Cert signer;  // taken from the message by the embedded-certificate forms
};

// Runs every test the option asks for, in a fixed order; the last one that applies gives the code.
Pkcs7Check verifyPkcs7(const Pkcs7& p7, const BinData& content, const Cert& given, uint32_t option) {
  using H = VerifyPkcs7SignHdl;
  // A test applies only when both of its bits are set. For example, 0x11 runs only the
  // embedded-content, embedded-certificate test. 0x33 runs all four tests and keeps the code of
  // the last one, the detached test with the given certificate.
  const auto has = [option](uint32_t a, uint32_t b) { return (option & a) && (option & b); };
  Pkcs7Check out;
  int index = -1;
  if (has(H::kPlainInPkcs7, H::kCertInPkcs7)) {
    // index is set by the verification and selects the certificate that getCert copies into
    // signer.
    out.code = p7.verify(index);
    p7.getCert(index, out.signer);
  }
  if (has(H::kPlainInPkcs7, H::kCertInInput)) out.code = p7.verifyWithCert(given);
  if (has(H::kPlainInInput, H::kCertInPkcs7)) {
    out.code = p7.verifyDetached(content, index);
    p7.getCert(index, out.signer);
  }
  if (has(H::kPlainInInput, H::kCertInInput)) out.code = p7.verifyWithCertDetached(content, given);
  return out;
}

}  // namespace

uint32_t VerifyPkcs7SignHdl::doInitReq(const JsonDoc& doc) {
  if (!readStr(doc, u"b64cert", b64cert_)) return badField("b64cert");
  if (!readUint(doc, u"verifyOption", verifyOption_)) return badField("verifyOption");
  if (!readUint(doc, u"plainInType", plainInType_)) return badField("plainInType");
  if (!readStr(doc, u"plainInParam", plainInParam_)) return badField("plainInParam");
  if (!readUint(doc, u"signInType", signInType_)) return badField("signInType");
  if (!readStr(doc, u"signInParam", signInParam_)) return badField("signInParam");
  return rc::kOk;
}

uint32_t VerifyPkcs7SignHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifyPkcs7SignHdl getResp");
  logField("verifyOption", verifyOption_);
  logField("plainInType", plainInType_);
  logField("signInType", signInType_);
  Cert given;
  if (verifyOption_ & kCertInInput) {
    BinData der;
    b64DecodeU16(b64cert_, der);  // text that does not decode leaves nothing, refused by the init
    if (uint32_t r = stepDone("cert init", given.init(der))) return answerError(writer, r);
  }
  BinData content;
  // Without kPlainInInput, content stays empty and the plain-input fields are not used.
  if (verifyOption_ & kPlainInInput) {
    if (uint32_t r = stepDone("get Input Data", getInputData(plainInType_, plainInParam_, content))) {
      return answerError(writer, r);
    }
  }
  BinData der;
  if (uint32_t r = stepDone("get Sign Data", getInputData(signInType_, signInParam_, der))) {
    return answerError(writer, r);
  }
  Pkcs7 p7;
  if (uint32_t r = stepDone("pkcs7 init", p7.init(der))) return answerError(writer, r);

  const Pkcs7Check check = verifyPkcs7(p7, content, given, verifyOption_);
  stepDone("verify pkcs7", check.code);
  writeBool(writer, u"verifyResult", check.code == rc::kOk);
  writeUint(writer, u"verifyRet", check.code);
  if (check.code == rc::kOk) {
    std::u16string b64;
    // When kCertInInput is set, the caller's own text is answered, even if an embedded-certificate
    // test also ran.
    if (verifyOption_ & kCertInInput) {
      b64 = b64cert_;
    } else {
      check.signer.getB64(b64);
    }
    writeStr(writer, u"resultCert", b64);
  }
  writeSuccess(writer);
  return rc::kOk;
}

}  // namespace sigvale
