/*
 * Drives one EVP cipher context through init, any number of update calls, then finish. init
 * records the direction so that finish can tell an encryption failure from a decryption whose
 * final block did not unpad.
 */
#include "core/pki/SymmCipherCtx.h"

#include <climits>

#include "core/gateway/ResultCodes.h"

namespace sigvale {

uint32_t SymmCipherCtx::init(const EVP_CIPHER* cipher, const BinData& key, const BinData& iv,
                             bool enc) {
  enc_ = enc;
  // EVP_CIPHER_CTX_new in the constructor may have returned null.
  if (ctx_ == nullptr) return rc::kSymmCipherFailed;
  // Ciphers without an IV, such as RC4, get a null IV pointer, so the IV's contents are ignored
  // for them.
  const unsigned char* ivp = EVP_CIPHER_get_iv_length(cipher) > 0 ? iv.buf() : nullptr;
  return EVP_CipherInit_ex(ctx_, cipher, nullptr, key.buf(), ivp, enc ? 1 : 0) == 1
             ? rc::kOk
             : rc::kSymmCipherFailed;
}

uint32_t SymmCipherCtx::update(const unsigned char* in, uint32_t len, unsigned char* out, uint32_t& n) {
  n = 0;
  if (len == 0) return rc::kOk;
  // EVP_CipherUpdate takes an int length, so lengths close to INT_MAX are refused before the cast.
  if (len > uint32_t(INT_MAX) - 64) return rc::kSymmCipherFailed;
  int produced = 0;
  if (EVP_CipherUpdate(ctx_, out, &produced, in, int(len)) != 1) return rc::kSymmCipherFailed;
  n = uint32_t(produced);
  return rc::kOk;
}

uint32_t SymmCipherCtx::finish(unsigned char* out, uint32_t& n) {
  n = 0;
  int produced = 0;
  if (EVP_CipherFinal_ex(ctx_, out, &produced) != 1)
    return enc_ ? rc::kSymmCipherFailed : rc::kSymmBadFinalBlock;
  n = uint32_t(produced);
  return rc::kOk;
}

}  // namespace sigvale
