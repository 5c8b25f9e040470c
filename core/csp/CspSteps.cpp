/*
 * Runs each step only while the previous one returned rc::kOk, passing each result through logStep
 * under the step's name, so the first failing code is returned and the later steps are skipped.
 */
#include "core/csp/CspSteps.h"

#include "core/csp/CertStore.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/RequestReaders.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t openCertKey(const std::u16string& storeName, const Cert& cert, bool byAlg, CSPPrivateKey& key) {
  CertStore store;
  PriKeyInfo where;
  uint32_t code = logStep("certStore init", store.init(storeName));
  if (code == rc::kOk) code = logStep("findPriKey", store.findPriKey(cert, where));
  if (code == rc::kOk) code = logStep("priKey open", byAlg ? key.openWithAlg(where, cert.getAlg()) : key.open(where));
  return code;
}

uint32_t KeyedDataRequest::prepare(Cert& certOut, BinData& input, bool byAlg, CSPPrivateKey& key) const {
  logField("inType", inType);
  logField("outType", outType);
  uint32_t code = logStep("cert init", certOut.init(b64cert));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(inType, inParam, input));
  // The key is opened last because findPriKey needs the parsed certificate.
  if (code == rc::kOk) code = openCertKey(certStoreName, certOut, byAlg, key);
  return code;
}

}  // namespace sigvale
