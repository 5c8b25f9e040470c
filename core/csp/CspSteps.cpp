#include "core/csp/CspSteps.h"

#include "core/csp/CertStore.h"
#include "core/gateway/DataConvention.h"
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

RequestFields& KeyedDataRequest::read(RequestFields& fields, bool withHash) {
  fields.str(u"certStoreName", storeName).b64(u"b64cert", cert);
  if (withHash) fields.uint(u"hashAlg", hashAlg);
  return fields.uint(u"inType", inType).str(u"inParam", inParam).uint(u"outType", outType).str(u"outParam", outParam);
}

uint32_t KeyedDataRequest::prepare(Cert& certOut, BinData& input, bool byAlg, CSPPrivateKey& key) const {
  logField("inType", inType);
  logField("outType", outType);
  uint32_t code = logStep("cert init", certOut.init(cert));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(inType, inParam, input));
  if (code == rc::kOk) code = openCertKey(storeName, certOut, byAlg, key);
  return code;
}

}  // namespace sigvale
