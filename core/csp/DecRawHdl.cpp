/*
 * Decrypts with the key the store links to the request's certificate and writes the plaintext in
 * the requested form; the plaintext is wiped on every path.
 */
#include "core/csp/DecRawHdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"

namespace sigvale {

uint32_t DecRawHdl::doInitReq(const JsonDoc& doc) {
  RequestFields fields(doc);
  return req_.read(fields, false).result();
}

uint32_t DecRawHdl::doGetResp(JsonWriter& writer) {
  log().debug("DecRawHdl getResp");
  Cert cert;
  BinData cipher;
  BinData plain;
  CSPPrivateKey key;
  // The key type is read from the key itself.
  uint32_t code = req_.prepare(cert, cipher, false, key);
  // Runs only after the certificate, the input and the key were all prepared.
  if (code == rc::kOk) code = logStep("decrypt", key.decrypt(cipher, plain));
  if (code == rc::kOk) code = writeOutput(writer, req_.outType, req_.outParam, plain);
  plain.zero();
  return finishAnswer(writer, code);
}

}  // namespace sigvale
