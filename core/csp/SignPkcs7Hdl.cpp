/*
 * Produces PKCS#7 signed data. The shared keyed-data request loads the signer certificate, the
 * input and the linked provider key; makeSignedData signs with the requested hash and flags, and
 * the DER encoding is written out through writeOutput in the requested output form.
 */
#include "core/csp/SignPkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Pkcs7Builders.h"

namespace sigvale {

uint32_t SignPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  RequestFields fields(doc);
  // The request fields are read first, and their reader is then passed on to the flags reader, so
  // one result covers both.
  return flags_.read(req_.read(fields, true)).result();
}

uint32_t SignPkcs7Hdl::doGetResp(JsonWriter& writer) {
  log().debug("SignPkcs7Hdl getResp");
  logField("hashAlg", req_.hashAlg);
  flags_.logFields();
  Cert cert;
  BinData input;
  CSPPrivateKey key;
  Pkcs7 p7;
  BinData der;
  uint32_t code = req_.prepare(cert, input, true, key);
  if (code == rc::kOk) {
    code = logStep("makeSignedData",
                   makeSignedData(input, cert, &key, req_.hashAlg, flags_.incCtx, flags_.incAttr, flags_.incCert, false, p7));
  }
  if (code == rc::kOk) code = logStep("getDer", p7.getDer(der));
  if (code == rc::kOk) code = writeOutput(writer, req_.outType, req_.outParam, der);
  return finishAnswer(writer, code);
}

}  // namespace sigvale
