/*
 * Installs a received encryption key pair on the token that holds the signature key. Both
 * certificates are decoded first. The enveloped key blob is then built from the request's
 * encrypted symmetric and private keys plus the encryption certificate's public point, all before
 * any token is opened. Next the signature certificate's key is opened and the key pair and
 * encryption certificate are imported into that container. The record is answered as a non-signing
 * key at the same location.
 */
#include "core/skf/SkfInstallEncCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfBlobs.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfInstallEncCertHdl::doInitReq(const JsonDoc& doc) { return req_.read(doc); }

uint32_t SkfInstallEncCertHdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", req_.certStoreName);
  logFlag("gmmode", req_.gmmode);
  logField("symmAlg", req_.symmAlg);
  logField("option", req_.option);
  Cert signCert;
  CertAndKeyInfo record;
  if (uint32_t rv = logStep("sign cert init", signCert.init(req_.b64SignCert))) return finishAnswer(writer, rv);
  if (uint32_t rv = logStep("enc cert init", record.cert.init(req_.b64EncCert))) return finishAnswer(writer, rv);
  // A null public key is answered as a generic failure.
  std::unique_ptr<IPublicKey> encKey = record.cert.getPublicKey();
  BinData point;
  if (!encKey) return finishAnswer(writer, rc::kGenericFailure);
  if (uint32_t rv = encKey->getEncode(point)) return finishAnswer(writer, rv);
  BinData blob;
  if (uint32_t rv = logStep("build enveloped key blob",
                            skfBuildEnvelopedKeyBlob(req_.b64EncSymmKey, req_.b64EncPrivateKey, req_.symmAlg, point, blob)))
    return finishAnswer(writer, rv);
  {
    SkfKeyHandles handles;
    // Failures are answered after the token is closed.
    auto fail = [&](uint32_t rv) {
      handles.close();
      return finishAnswer(writer, rv);
    };
    if (uint32_t rv = openSkfKeyOfCert(req_.certStoreName, signCert, handles, &record.priKeyInfo))
      return fail(rv);
    if (uint32_t rv = logStep("import enc key pair", handles.container.importSm2KeyPair(blob)))
      return fail(rv);
    // The certificate is stored as received.
    if (uint32_t rv = logStep("import enc cert", handles.container.importCert(false, req_.b64EncCert)))
      return fail(rv);
    handles.close();
  }
  // The blob carries the wrapped private key, so its bytes are cleared once the import has
  // succeeded.
  blob.zero();
  record.hasKey = true;
  // The location found for the signature key is reused and only the flag changes, since both keys
  // now share the container.
  record.priKeyInfo.isSignKey = false;
  writeKey(writer, u"certAndKeyInfo");
  writeCertAndKeyInfo(writer, record, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
