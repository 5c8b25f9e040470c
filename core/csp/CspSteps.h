#pragma once
// Steps the "/win/" handlers share: reading a store-name list, and opening the private key that a
// store links to a certificate.
#include <cstdint>
#include <string>
#include <vector>

#include "core/csp/CSPPrivateKey.h"
#include "core/gateway/Json.h"
#include "core/pki/Cert.h"
#include "core/services/HandlerSteps.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

// The key linked to cert in the store: found with findPriKey, then opened with the key type read
// from the key (byAlg false) or stated by the certificate's public-key algorithm (byAlg true).
uint32_t openCertKey(const std::u16string& storeName, const Cert& cert, bool byAlg, CSPPrivateKey& key);

// The request of a handler that runs a stored certificate's key over data in and out:
// "certStoreName", "b64cert", "hashAlg" (signing only), "inType", "inParam", "outType", "outParam".
struct KeyedDataRequest : KeyedDataFields {
  // The certificate, the input, then the key the store links to the certificate.
  uint32_t prepare(Cert& certOut, BinData& input, bool byAlg, CSPPrivateKey& key) const;
};

}  // namespace sigvale
