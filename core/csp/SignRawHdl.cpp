/*
 * Signs raw input with the provider key linked to the signer certificate, using the shared
 * keyed-data request to load the certificate, input and key, and writes the signature in the
 * requested output form.
 */
#include "core/csp/SignRawHdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"

namespace sigvale {

uint32_t SignRawHdl::doInitReq(const JsonDoc& doc) {
  RequestFields fields(doc);
  return req_.read(fields, true).boolean(u"plainIsHash", plainIsHash_).result();
}

uint32_t SignRawHdl::doGetResp(JsonWriter& writer) {
  log().debug("SignRawHdl getResp");
  logField("hashAlg", req_.hashAlg);
  logField("plainIsHash", plainIsHash_);
  Cert cert;
  BinData input;
  BinData signature;
  CSPPrivateKey key;
  uint32_t code = req_.prepare(cert, input, true, key);
  if (code == rc::kOk) {
    // With plainIsHash, the input is signed as a ready digest and hashAlg is not used.
    code = logStep("sign", plainIsHash_ ? key.signHash(input, signature) : key.sign(input, req_.hashAlg, signature));
  }
  if (code == rc::kOk) code = writeOutput(writer, req_.outType, req_.outParam, signature);
  return finishAnswer(writer, code);
}

}  // namespace sigvale
