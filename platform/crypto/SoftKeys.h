#pragma once
// Key pairs of the software engines (RSA on OpenSSL, SM2 on the system's own SM2 code) with the
// byte orders of the platform: RSA signatures and ciphertexts little-endian, SM2 r || s and
// X || Y || C3 || C2.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/crypto/Providers.h"
#include "platform/win/WinTypes.h"

namespace sigvale::platform {

class AsymKey {
 public:
  virtual ~AsymKey() = default;
  virtual ALG_ID algId() const = 0;
  virtual void setAlgId(ALG_ID alg) = 0;
  virtual DWORD bits() const = 0;
  virtual bool hasPrivate() const = 0;
  // The codes are last-error values (0 for success).
  virtual DWORD signHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, std::vector<uint8_t>& sig) const = 0;
  virtual DWORD verifyHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, const std::vector<uint8_t>& sig) const = 0;
  virtual DWORD decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const = 0;
  virtual DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const = 0;
  virtual std::vector<uint8_t> publicBlob() const = 0;
  virtual DWORD privateBlob(std::vector<uint8_t>& out) const = 0;
  // The private material as kept sealed at rest (RSA: DER RSAPrivateKey; SM2: d || X || Y).
  virtual DWORD secretForm(std::vector<uint8_t>& out) const = 0;
  // False when a sealed value this key was loaded from is of an older form worth sealing again.
  virtual bool secretFormCurrent(const std::vector<uint8_t>&) const { return true; }
};

bool isSm2Alg(ALG_ID alg);
bool isRsaKeyAlg(ALG_ID alg);

// alg must suit the engine (RSA: CALG_RSA_SIGN, CALG_RSA_KEYX; SM2: 0x3401, 0xB401), else
// NTE_BAD_ALGID; bits outside the engine's range give NTE_BAD_FLAGS.
DWORD generateKey(EngineKind engine, ALG_ID alg, DWORD bits, std::unique_ptr<AsymKey>& out);
// A plain PUBLICKEYBLOB or PRIVATEKEYBLOB of the engine's kind (NTE_BAD_TYPE / NTE_BAD_DATA).
DWORD keyFromBlob(EngineKind engine, const std::vector<uint8_t>& blob, std::unique_ptr<AsymKey>& out);
DWORD keyFromSecretForm(EngineKind engine, ALG_ID alg, const std::vector<uint8_t>& secret,
                        std::unique_ptr<AsymKey>& out);

// The DigestInfo prefix of PKCS#1 v1.5 signatures for a hash algorithm; empty when unknown.
std::vector<uint8_t> digestInfoPrefix(ALG_ID hashAlg);
size_t hashLength(ALG_ID hashAlg);  // 0 when unknown

}  // namespace sigvale::platform
