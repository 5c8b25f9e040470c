/*
 * Dispatches key generation, blob import and loading from the sealed secret form to the RSA or SM2
 * engine, chosen by the provider's EngineKind. It also holds the algorithm checks and hash tables
 * that the engines share. Any engine kind other than Rsa or Sm2 gives NTE_PROVIDER_DLL_FAIL.
 */
#include "platform/crypto/SoftKeys.h"

#include "platform/crypto/CryptoApi.h"

namespace sigvale::platform {

// Engine entry points (RsaKey.cpp, Sm2Key.cpp).
DWORD generateRsaKey(ALG_ID alg, DWORD bits, std::unique_ptr<AsymKey>& out);
DWORD rsaKeyFromBlob(const std::vector<uint8_t>& blob, std::unique_ptr<AsymKey>& out);
DWORD rsaKeyFromSecret(ALG_ID alg, const std::vector<uint8_t>& secret, std::unique_ptr<AsymKey>& out);
DWORD generateSm2Key(ALG_ID alg, DWORD bits, std::unique_ptr<AsymKey>& out);
DWORD sm2KeyFromBlob(const std::vector<uint8_t>& blob, std::unique_ptr<AsymKey>& out);
DWORD sm2KeyFromSecret(ALG_ID alg, const std::vector<uint8_t>& secret, std::unique_ptr<AsymKey>& out);

// All four SM2 identifiers are accepted for blob import, but generateKey produces only
// CALG_SM2_SIGN and CALG_SM2_KEYX.
bool isSm2Alg(ALG_ID alg) {
  return alg == CALG_SM2_SIGN || alg == CALG_SM2_KEYX || alg == CALG_SM2_OTHER1 || alg == CALG_SM2_OTHER2;
}

bool isRsaKeyAlg(ALG_ID alg) { return alg == CALG_RSA_SIGN || alg == CALG_RSA_KEYX; }

// A key spec passed as the algorithm is mapped to the engine's own algorithm. For example,
// AT_SIGNATURE becomes CALG_RSA_SIGN on the RSA engine and CALG_SM2_SIGN on the SM2 engine. bits
// passes through unchanged, and each engine applies its own limits and its own meaning of 0.
DWORD generateKey(EngineKind engine, ALG_ID alg, DWORD bits, std::unique_ptr<AsymKey>& out) {
  if (engine == EngineKind::Rsa) {
    if (alg == AT_SIGNATURE) alg = CALG_RSA_SIGN;
    if (alg == AT_KEYEXCHANGE) alg = CALG_RSA_KEYX;
    return isRsaKeyAlg(alg) ? generateRsaKey(alg, bits, out) : NTE_BAD_ALGID;
  }
  if (engine == EngineKind::Sm2) {
    if (alg == AT_SIGNATURE) alg = CALG_SM2_SIGN;
    if (alg == AT_KEYEXCHANGE) alg = CALG_SM2_KEYX;
    return (alg == CALG_SM2_SIGN || alg == CALG_SM2_KEYX) ? generateSm2Key(alg, bits, out) : NTE_BAD_ALGID;
  }
  return NTE_PROVIDER_DLL_FAIL;
}

DWORD keyFromBlob(EngineKind engine, const std::vector<uint8_t>& blob, std::unique_ptr<AsymKey>& out) {
  if (engine == EngineKind::Rsa) return rsaKeyFromBlob(blob, out);
  if (engine == EngineKind::Sm2) return sm2KeyFromBlob(blob, out);
  return NTE_PROVIDER_DLL_FAIL;
}

DWORD keyFromSecretForm(EngineKind engine, ALG_ID alg, const std::vector<uint8_t>& secret,
                        std::unique_ptr<AsymKey>& out) {
  if (engine == EngineKind::Rsa) return rsaKeyFromSecret(alg, secret, out);
  if (engine == EngineKind::Sm2) return sm2KeyFromSecret(alg, secret, out);
  return NTE_PROVIDER_DLL_FAIL;
}

// RsaKey puts this prefix in front of the digest inside the PKCS#1 v1.5 signature block. An empty
// result marks an unsupported hash.
std::vector<uint8_t> digestInfoPrefix(ALG_ID hashAlg) {
  // DER of DigestInfo { AlgorithmIdentifier { oid, NULL }, OCTET STRING (digest follows) }.
  switch (hashAlg) {
    case CALG_MD5:
      return {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    case CALG_SHA1:
      return {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    case CALG_SHA_256:
      return {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    case CALG_SM3:  // 1.2.156.10197.1.401
      return {0x30, 0x30, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x11, 0x05, 0x00, 0x04, 0x20};
    default:
      return {};
  }
}

// Digest sizes in bytes, which RsaKey::signHash checks its input against; any other algorithm
// gives 0.
size_t hashLength(ALG_ID hashAlg) {
  switch (hashAlg) {
    case CALG_MD5: return 16;
    case CALG_SHA1: return 20;
    case CALG_SHA_256:
    case CALG_SM3: return 32;
    default: return 0;
  }
}

}  // namespace sigvale::platform
