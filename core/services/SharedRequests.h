#pragma once
// Request forms that the CSP routes and the token routes read the same way.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/Json.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

// A key pair and a request for it: "mode", "subject", "provName", "provType", "containerName",
// "keySpec", "keyAlg", "hashAlg", "opation" (extra key-generation flags; the name is spelled so).
struct GenCsrFields {
  uint32_t mode = 0;
  std::u16string subject;
  std::u16string provName;
  uint32_t provType = 0;
  std::u16string containerName;
  uint32_t keySpec = 0;
  uint32_t keyAlg = 0;
  uint32_t hashAlg = 0;
  uint32_t opation = 0;

  uint32_t read(const JsonDoc& doc);
  void logFields() const;
};

// A stored certificate's key run over data in and out: "certStoreName", "b64cert", "hashAlg"
// (signing only), "inType", "inParam", "outType", "outParam".
struct KeyedDataFields {
  std::u16string certStoreName;
  BinData b64cert;
  uint32_t hashAlg = 0;
  uint32_t inType = 0;
  std::u16string inParam;
  uint32_t outType = 0;
  std::u16string outParam;

  RequestFields& read(RequestFields& fields, bool withHash);
};

// The options of a signed message, read after the keyed-data fields: "incAttr", "IncCtx" (content
// attached), "IncCert".
struct SignedMessageFlags {
  bool incAttr = false;
  bool incCtx = false;
  bool incCert = false;

  RequestFields& read(RequestFields& fields);
  void logFields() const;
};

// An issued signature certificate, alone or with its chain: "certStoreName", "b64SignCertP7",
// "b64SignCert", "installCertChain", "saveUserCertToCSP".
struct InstallSignCertFields {
  std::u16string certStoreName;
  BinData b64SignCertP7;
  BinData b64SignCert;
  bool installCertChain = false;
  bool saveUserCertToCSP = false;

  uint32_t read(const JsonDoc& doc);
};

// An encryption certificate with its enveloped key pair: "certStoreName", "gmmode", "b64SignCert",
// "b64EncCert", "b64EncSymmKey", "b64Iv", "b64EncPrivateKey", "symmAlg", "option" (read and logged
// only).
struct InstallEncCertFields {
  std::u16string certStoreName;
  bool gmmode = false;
  BinData b64SignCert;
  BinData b64EncCert;
  BinData b64EncSymmKey;
  BinData b64Iv;
  BinData b64EncPrivateKey;
  uint32_t symmAlg = 0;
  uint32_t option = 0;

  uint32_t read(const JsonDoc& doc);
};

}  // namespace sigvale
