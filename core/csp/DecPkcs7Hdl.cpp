/*
 * Serves the PKCS#7 decryption request. It reads the input, parses the envelope and lists every
 * certificate and key location of the first named store. It then passes them to decryptPkcs7 and
 * writes the plaintext in the requested form. Each step runs only after the previous one
 * succeeded.
 */
#include "core/csp/DecPkcs7Hdl.h"

#include "core/csp/CertStore.h"
#include "core/csp/CspSteps.h"
#include "core/csp/Pkcs7Decrypt.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t DecPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .strList(u"certStoreNames", storeNames_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .result();
}

uint32_t DecPkcs7Hdl::doGetResp(JsonWriter& writer) {
  log().debug("DecPkcs7Hdl getResp");
  BinData der;
  Pkcs7 p7;
  BinData plain;
  uint32_t code = logStep("get Input Data", getInputData(inType_, inParam_, der));
  if (code == rc::kOk) code = logStep("pkcs7 init", p7.init(der));
  // Only the first store is searched; with none there is no key to find.
  if (code == rc::kOk && storeNames_.empty()) code = rc::kDecP7NoRecipient;
  std::vector<CertAndKeyInfo> candidates;
  CertStore store;
  // front() is reached only with a non-empty list, because the empty case sets a failure code just
  // above.
  if (code == rc::kOk) code = logStep("certStore init", store.init(storeNames_.front()));
  if (code == rc::kOk) code = logStep("listCertAndKeyInfo", store.listCertAndKeyInfo(candidates));
  if (code == rc::kOk) code = logStep("decryptPkcs7", decryptPkcs7(p7, candidates, plain));
  if (code == rc::kOk) code = writeOutput(writer, outType_, outParam_, plain);
  // The plaintext is wiped whether or not the output was written.
  plain.zero();
  return finishAnswer(writer, code);
}

}  // namespace sigvale
