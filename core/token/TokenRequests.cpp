/*
 * Reads the token routes' request structs by chaining RequestFields readers, one per field, and
 * returning the chain's combined result.
 */
#include "core/token/TokenRequests.h"

#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t CertidRequest::read(const JsonDoc& doc) { return RequestFields(doc).str(u"certid", certid).result(); }

uint32_t CertidPlainRequest::read(const JsonDoc& doc, bool withSign) {
  RequestFields fields(doc);
  fields.str(u"certid", certid).str(u"plain", plain);
  // "sign" is read only for verification, so signing and encryption requests carry no sign member
  // at all.
  if (withSign) fields.str(u"sign", sign);
  return fields.result();
}

uint32_t FileCipherRequest::read(const JsonDoc& doc) {
  return RequestFields(doc)
      .b64(u"symmkey", key)
      .b64(u"symmiv", iv)
      .uint(u"symmalg", alg)
      .str(u"plainpath", plainPath)
      .str(u"encpath", encPath)
      .result();
}

}  // namespace sigvale
