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

RequestFields& KeyedDataFields::read(RequestFields& fields, bool withHash) {
  fields.str(u"certStoreName", certStoreName).b64(u"b64cert", b64cert);
  if (withHash) fields.uint(u"hashAlg", hashAlg);
  return fields.uint(u"inType", inType).str(u"inParam", inParam).uint(u"outType", outType).str(u"outParam", outParam);
}

}  // namespace sigvale
