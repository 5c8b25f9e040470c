#pragma once
// Steps the "/win/" handlers share: reading a store-name list, and opening the private key that a
// store links to a certificate.
#include <cstdint>
#include <string>
#include <vector>

#include "core/csp/CSPPrivateKey.h"
#include "core/gateway/Json.h"
#include "core/pki/Cert.h"

namespace sigvale {

// Reads a list field in its place among the others (a refusal is logged and answered as a
// parameter error, like RequestFields does for the other types).
uint32_t readNameList(const JsonDoc& doc, const char16_t* name, std::vector<std::u16string>& out);

// The key linked to cert in the store: found with findPriKey, then opened with the key type read
// from the key (byAlg false) or stated by the certificate's public-key algorithm (byAlg true).
uint32_t openCertKey(const std::u16string& storeName, const Cert& cert, bool byAlg, CSPPrivateKey& key);

}  // namespace sigvale
