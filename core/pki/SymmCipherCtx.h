#pragma once
// One EVP cipher context for a buffer or stream operation, with the result codes of the
// symmetric cipher utility.
#include <openssl/evp.h>

#include <cstdint>

#include "core/gateway/BinData.h"

namespace sigvale {

class SymmCipherCtx final {
 public:
  SymmCipherCtx() : ctx_(EVP_CIPHER_CTX_new()) {}
  ~SymmCipherCtx() { EVP_CIPHER_CTX_free(ctx_); }
  SymmCipherCtx(const SymmCipherCtx&) = delete;
  SymmCipherCtx& operator=(const SymmCipherCtx&) = delete;

  // Key and IV are used up to the cipher's lengths.
  uint32_t init(const EVP_CIPHER* cipher, const BinData& key, const BinData& iv, bool enc);
  // out must hold len + one block; n receives the bytes produced.
  uint32_t update(const unsigned char* in, uint32_t len, unsigned char* out, uint32_t& n);
  // The last (padded) block; a decryption whose last block does not unpad fails.
  uint32_t finish(unsigned char* out, uint32_t& n);

 private:
  EVP_CIPHER_CTX* ctx_;
  bool enc_ = true;
};

}  // namespace sigvale
