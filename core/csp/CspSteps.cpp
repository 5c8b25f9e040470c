#include "core/csp/CspSteps.h"

#include "core/csp/CertStore.h"
#include "core/gateway/Log.h"
#include "core/gateway/RequestReaders.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t readNameList(const JsonDoc& doc, const char16_t* name, std::vector<std::u16string>& out) {
  if (readStrList(doc, name, out)) return rc::kOk;
  log().debug("Parse Json Catch : lastErrMsg  = {}", logText(name));
  return rc::kBadParam;
}

uint32_t openCertKey(const std::u16string& storeName, const Cert& cert, bool byAlg, CSPPrivateKey& key) {
  CertStore store;
  PriKeyInfo where;
  uint32_t code = logStep("certStore init", store.init(storeName));
  if (code == rc::kOk) code = logStep("findPriKey", store.findPriKey(cert, where));
  if (code == rc::kOk) code = logStep("priKey open", byAlg ? key.openWithAlg(where, cert.getAlg()) : key.open(where));
  return code;
}

}  // namespace sigvale
