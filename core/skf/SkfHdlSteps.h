#pragma once
// Steps the SKF handlers share: finding a provider's bound library by name, and opening the
// token key of a certificate with the user's PIN.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "core/pki/Cert.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/CoreSkfHelper.h"

#include "core/services/SharedRequests.h"

namespace sigvale {

// 0xFFFFFFFF for an unknown provider name.
uint32_t skfProvByName(const std::u16string& provName, SkfProv*& prov);

// Provider lookup, key location, opening and PIN verification for the certificate's key.
uint32_t openSkfKeyOfCert(const std::u16string& provName, const Cert& cert, SkfKeyHandles& handles,
                          PriKeyInfo* location = nullptr);

// The fields the signing and raw decryption routes share, in request order: "certStoreName",
// "b64cert", "hashAlg" (signing only), "inType", "inParam", "outType", "outParam".
struct SkfKeyRequest : KeyedDataFields {
  // Decodes the certificate, reads the input and opens the certificate's key with the PIN.
  uint32_t openKey(Cert& cert, BinData& input, SkfKeyHandles& handles) const;
};

// The user PIN of the key's device with empty dialog texts; the PIN itself is not kept.
uint32_t verifyPinOf(SkfKeyHandles& handles);

}  // namespace sigvale
