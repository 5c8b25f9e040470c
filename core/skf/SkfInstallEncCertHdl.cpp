#include "core/skf/SkfInstallEncCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfBlobs.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfInstallEncCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", certStoreName_)
      .boolean(u"gmmode", gmMode_)
      .b64(u"b64SignCert", b64SignCert_)
      .b64(u"b64EncCert", b64EncCert_)
      .b64(u"b64EncSymmKey", b64EncSymmKey_)
      .b64(u"b64Iv", b64Iv_)
      .b64(u"b64EncPrivateKey", b64EncPrivateKey_)
      .uint(u"symmAlg", symmAlg_)
      .uint(u"option", option_)
      .result();
}

uint32_t SkfInstallEncCertHdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", certStoreName_);
  logFlag("gmmode", gmMode_);
  logField("symmAlg", symmAlg_);
  logField("option", option_);
  Cert signCert;
  CertAndKeyInfo record;
  if (uint32_t rv = logStep("sign cert init", signCert.init(b64SignCert_))) return finishAnswer(writer, rv);
  if (uint32_t rv = logStep("enc cert init", record.cert.init(b64EncCert_))) return finishAnswer(writer, rv);
  std::unique_ptr<IPublicKey> encKey = record.cert.getPublicKey();
  BinData point;
  if (!encKey) return finishAnswer(writer, rc::kGenericFailure);
  if (uint32_t rv = encKey->getEncode(point)) return finishAnswer(writer, rv);
  BinData blob;
  if (uint32_t rv = logStep("build enveloped key blob",
                            skfBuildEnvelopedKeyBlob(b64EncSymmKey_, b64EncPrivateKey_, symmAlg_, point, blob)))
    return finishAnswer(writer, rv);
  {
    SkfKeyHandles handles;
    // Failures are answered after the token is closed.
    auto fail = [&](uint32_t rv) {
      handles.close();
      return finishAnswer(writer, rv);
    };
    if (uint32_t rv = openSkfKeyOfCert(certStoreName_, signCert, handles, &record.priKeyInfo))
      return fail(rv);
    if (uint32_t rv = logStep("import enc key pair", handles.container.importSm2KeyPair(blob)))
      return fail(rv);
    // The certificate is stored as received.
    if (uint32_t rv = logStep("import enc cert", handles.container.importCert(false, b64EncCert_)))
      return fail(rv);
    handles.close();
  }
  blob.zero();
  record.hasKey = true;
  record.priKeyInfo.isSignKey = false;
  writeKey(writer, u"certAndKeyInfo");
  writeCertAndKeyInfo(writer, record, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
