/*
 * Reads and logs the shared request forms through RequestFields chains. Each call in a chain names
 * a JSON key and the member it fills, and result() gives the chain's code. The partial readers
 * return the chain itself, so a handler can append its own fields before it calls result().
 */
#include "core/services/SharedRequests.h"

#include "core/gateway/Log.h"

namespace sigvale {

uint32_t GenCsrFields::read(const JsonDoc& doc) {
  return RequestFields(doc)
      .uint(u"mode", mode)
      .str(u"subject", subject)
      .str(u"provName", provName)
      .uint(u"provType", provType)
      .str(u"containerName", containerName)
      .uint(u"keySpec", keySpec)
      .uint(u"keyAlg", keyAlg)
      .uint(u"hashAlg", hashAlg)
      .uint(u"opation", opation)
      .result();
}

void GenCsrFields::logFields() const {
  logField("mode", mode);
  logField("subject", subject);
  logField("provName", provName);
  logField("provType", provType);
  logField("containerName", containerName);
  logField("keySpec", keySpec);
  logField("keyAlg", keyAlg);
  logField("hashAlg", hashAlg);
  logField("opation", opation);
}

// withHash inserts "hashAlg" between the certificate fields and the data fields. Without it,
// hashAlg is never read and keeps its current value.
RequestFields& KeyedDataFields::read(RequestFields& fields, bool withHash) {
  fields.str(u"certStoreName", certStoreName).b64(u"b64cert", b64cert);
  if (withHash) fields.uint(u"hashAlg", hashAlg);
  return fields.uint(u"inType", inType).str(u"inParam", inParam).uint(u"outType", outType).str(u"outParam", outParam);
}

RequestFields& SignedMessageFlags::read(RequestFields& fields) {
  // The keys are read with their exact mixed case ("incAttr", then "IncCtx" and "IncCert"), and
  // the logged names use the same spelling.
  return fields.boolean(u"incAttr", incAttr).boolean(u"IncCtx", incCtx).boolean(u"IncCert", incCert);
}

void SignedMessageFlags::logFields() const {
  logFlag("incAttr", incAttr);
  logFlag("IncCtx", incCtx);
  logFlag("IncCert", incCert);
}

uint32_t InstallSignCertFields::read(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", certStoreName)
      .b64(u"b64SignCertP7", b64SignCertP7)
      .b64(u"b64SignCert", b64SignCert)
      .boolean(u"installCertChain", installCertChain)
      .boolean(u"saveUserCertToCSP", saveUserCertToCSP)
      .result();
}

// Each of the five binary fields is read as Base64 into its own buffer, in the same chain as the
// string, flag and number fields.
uint32_t InstallEncCertFields::read(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", certStoreName)
      .boolean(u"gmmode", gmmode)
      .b64(u"b64SignCert", b64SignCert)
      .b64(u"b64EncCert", b64EncCert)
      .b64(u"b64EncSymmKey", b64EncSymmKey)
      .b64(u"b64Iv", b64Iv)
      .b64(u"b64EncPrivateKey", b64EncPrivateKey)
      .uint(u"symmAlg", symmAlg)
      .uint(u"option", option)
      .result();
}

}  // namespace sigvale
