#pragma once
// SM4 presented to OpenSSL as an EVP cipher of our own (ECB, PKCS#7 padding done by EVP), so that
// the generic EVP code paths (buffers, streams, PKCS#7 content) can use it like any other cipher.
#include <openssl/evp.h>

namespace sigvale::sm {

// Identifier the cipher reports through EVP_CIPHER_get_nid.
inline constexpr int kSm4EvpNid = 9004;

// Created on first use, thread-safe, kept for the life of the process. Null only when OpenSSL
// cannot allocate the method.
const EVP_CIPHER* sm4EvpCipher();

}  // namespace sigvale::sm
