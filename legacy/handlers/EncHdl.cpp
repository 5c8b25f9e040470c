/*
 * Encrypts a request payload to the first certificate of "certArr". The certificate text is
 * Base64-decoded and loaded, and the input is read through parseIn. encrypt() then makes the
 * ciphertext, and deliverResult writes it out. Each failing step answers its own code while
 * doGetResp still returns true, so errors travel in the answer.
 */
#include "legacy/handlers/EncHdl.h"

#include "legacy/handlers/PayloadBytes.h"
#include "legacy/handlers/PayloadResult.h"
#include "legacy/pki/EnvelopedData.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

constexpr char16_t kErr[] = u"error in enc";

// The answer's code for the encryption step, 0 when out holds the ciphertext.
uint32_t encrypt(const Cert& recipient, const Bytes& input, bool asEnvelope, uint32_t symmAlg, Bytes& out) {
  // Only the envelope path uses the symmetric algorithm; the direct public-key path never reads
  // symmAlg.
  if (asEnvelope) {
    // The message is built and encoded in one step, so an encoding failure answers as a build failure.
    return buildEnvelopedData(input, recipient, symmAlg, out) ? 0 : 0xFF000003;
  }
  const auto pub = recipient.getPublicKey();
  // A certificate without a usable public key answers 0xFF000005, the same code as a failed
  // encryption.
  return pub && pub->encrypt(input, out) ? 0 : 0xFF000005;
}

}  // namespace

bool encHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStrList("certArr", certArr_) && f.readUint("symmAlg", symmAlg_) &&
         f.readBool("bEncP7", bEncP7_) && f.readUint("inType", inType_) && f.readStr("inParam", inParam_) &&
         f.readUint("outType", outType_) && f.readStr("outParam", outParam_);
}

bool encHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  answerUtf8.clear();
  Bytes certDer, cipher;
  Cert recipient;
  BinData input;
  // Only the first certificate is used. decodeB64Text fails only when the text does not convert,
  // so a malformed Base64 body shows up as 0xFF000002 when the certificate is loaded.
  if (certArr_.empty() || !decodeB64Text(certArr_.front(), certDer)) {
    writeRetErr(w, 0xFF000001, kErr);
  } else if (!recipient.init(certDer)) {
    writeRetErr(w, 0xFF000002, kErr);
  } else if (const uint32_t in = parseIn(inType_, inParam_, input); in != 0) {
    writeRetErr(w, in, u"error in enc / parse in");
  } else if (const uint32_t e = encrypt(recipient, toBytes(input), bEncP7_, symmAlg_, cipher); e != 0) {
    writeRetErr(w, e, kErr);
  } else {
    // ForTextOnly: "result" is written only when the ciphertext went to text output.
    deliverResult(w, outType_, outParam_, cipher, u"error in enc / parse out", ResultMember::ForTextOnly);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
