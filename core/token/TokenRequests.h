#pragma once
// The request forms the token routes share, read in route order with the readers of the gateway
// (a missing or ill-typed field is a parameter error).
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/gateway/Json.h"

namespace sigvale {

// Base of the routes that take no field: the request step reads nothing.
class NoFieldHdl : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc&) override { return 0; }
};

// "certid" alone (certificate export, certificate information reads "type" after it).
struct CertidRequest {
  std::u16string certid;
  uint32_t read(const JsonDoc& doc);
};

// "certid", "plain" (signing, encryption) and, for verification, "sign" after them.
struct CertidPlainRequest {
  std::u16string certid, plain, sign;
  uint32_t read(const JsonDoc& doc, bool withSign = false);
};

// The file cipher: "symmkey", "symmiv", "symmalg", "plainpath", "encpath".
struct FileCipherRequest {
  BinData key, iv;
  uint32_t alg = 0;
  std::u16string plainPath, encPath;
  uint32_t read(const JsonDoc& doc);
};

}  // namespace sigvale
