#include "sm/Sm4Evp.h"

#include <openssl/crypto.h>

#include "sm/Sm4.h"

namespace sigvale::sm {
namespace {

struct Sm4EvpCtx {
  Sm4Key key;
};

int sm4Init(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* /*iv*/, int enc) {
  auto* c = static_cast<Sm4EvpCtx*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  if (c == nullptr) return 0;
  if (key == nullptr) return 1;  // parameters only; the key comes with a later init
  if (enc)
    sm4SetEncryptKey(c->key, key);
  else
    sm4SetDecryptKey(c->key, key);
  return 1;
}

// EVP hands over whole blocks only (block size 16); each block stands alone.
int sm4DoCipher(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, size_t len) {
  auto* c = static_cast<Sm4EvpCtx*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  if (c == nullptr || len % kSm4BlockLen != 0) return 0;
  sm4Ecb(c->key, in, out, len / kSm4BlockLen);
  return 1;
}

int sm4Cleanup(EVP_CIPHER_CTX* ctx) {
  if (void* c = EVP_CIPHER_CTX_get_cipher_data(ctx)) OPENSSL_cleanse(c, sizeof(Sm4EvpCtx));
  return 1;
}

EVP_CIPHER* makeCipher() {
  EVP_CIPHER* c = EVP_CIPHER_meth_new(kSm4EvpNid, int(kSm4BlockLen), int(kSm4KeyLen));
  if (c == nullptr) return nullptr;
  if (!EVP_CIPHER_meth_set_iv_length(c, 0) ||
      !EVP_CIPHER_meth_set_flags(c, EVP_CIPH_VARIABLE_LENGTH) ||
      !EVP_CIPHER_meth_set_init(c, sm4Init) || !EVP_CIPHER_meth_set_do_cipher(c, sm4DoCipher) ||
      !EVP_CIPHER_meth_set_cleanup(c, sm4Cleanup) ||
      !EVP_CIPHER_meth_set_impl_ctx_size(c, int(sizeof(Sm4EvpCtx)))) {
    EVP_CIPHER_meth_free(c);
    return nullptr;
  }
  return c;
}

}  // namespace

const EVP_CIPHER* sm4EvpCipher() {
  // Function-local static: initialised exactly once even with concurrent first calls.
  static EVP_CIPHER* const cipher = makeCipher();
  return cipher;
}

}  // namespace sigvale::sm
