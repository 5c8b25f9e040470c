#pragma once
// What the token edition's routes share: the one token provider, the answer convention (a final
// "ret", numbers unsigned), the lookup of a token certificate by its serial text, and opening its
// key with the PIN cache or the PIN dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/DataReader.h"
#include "core/gateway/Json.h"
#include "core/pki/CertAndKeyInfo.h"
#include "core/pki/IPublicKey.h"
#include "core/pki/Pkcs7.h"
#include "core/skf/SkfKeyHandles.h"

namespace sigvale {

// Every token route works on the tokens of this provider, found as any SKF provider is.
inline constexpr char16_t kTokenProviderName[] = u"QUILLON KeyNG CSP For Norka V2.0";

// The token handlers' own failure values (-1, -2, -3 as unsigned 32-bit numbers).
inline constexpr uint32_t kTokenFail = 0xFFFFFFFF;
inline constexpr uint32_t kTokenFail2 = 0xFFFFFFFE;
inline constexpr uint32_t kTokenFail3 = 0xFFFFFFFD;

// The bound library of the token provider; 0xFFFFFFFF when no provider has that name.
uint32_t tokenProv(SkfProv*& prov);

// Position of the signature certificate whose serial text equals certid exactly, or of the
// encryption certificate in the same container as that (first) signature certificate.
std::optional<size_t> findTokenCert(const std::vector<CertAndKeyInfo>& records, const std::u16string& certid,
                                    bool signCert);

// A certificate record of the token listing and the device it was listed on.
struct TokenCert {
  CertAndKeyInfo record;
  std::u16string devName;
  const Cert& cert() const { return record.cert; }
};

// Provider, listing of every device and findTokenCert: 0 and the record, else kTokenFail.
uint32_t lookupTokenCert(const std::u16string& certid, bool signCert, SkfProv*& prov, TokenCert& found);

// Opens and unlocks the key of a token certificate (PIN from the cache when fresh, else from the
// dialog): the slot the listing found, when it holds the certificate's key, else wherever the
// provider's devices hold that key. location gets the key's application, container and slot;
// pin, when given, the PIN the token accepted (the caller wipes it).
uint32_t unlockTokenKey(const SkfProv& prov, const TokenCert& found, SkfKeyHandles& handles, PriKeyInfo& location,
                        std::u16string* pin = nullptr);

// Decodes a Base64 field; text that does not decode counts as no data.
BinData decodeB64Field(const std::u16string& text);

// "ret" with the code, written as the answer's last member; the handler's own result is 0.
uint32_t writeRet(JsonWriter& writer, uint32_t code);

// SM3 over the SM2 user value Z of the key (default identifier) and everything the reader gives.
uint32_t digestWithZ(IDataReader* reader, const IPublicKey& key, BinData& out);

// Checks the first signer info's signature against a digest computed by the caller, with the
// certificate's public key: 0 valid, 0xFFFFFFFF not, or the code of the step that failed.
uint32_t verifyDetachedHash(const Pkcs7& message, const BinData& digest, const Cert& cert);

}  // namespace sigvale
