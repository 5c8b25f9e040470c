#pragma once
// Symmetric ciphering by algorithm code: one-shot buffers and chunked streams. SM4 is our own
// cipher presented to OpenSSL as an EVP cipher; DES, 3DES, AES-128 and RC4 are OpenSSL's.
#include <openssl/evp.h>

#include <cstdint>

#include "core/gateway/BinData.h"

namespace sigvale {

class IDataReader;
class IDataWriter;

class SymmUtil final {
 public:
  // Streams go through a fixed buffer of this many bytes per read, whatever the input size.
  static constexpr uint32_t kChunkLen = 0xA00000;

  // Key and IV must be at least the cipher's lengths; longer ones are cut to them. Block ciphers
  // use PKCS#7 padding; a decryption whose last block does not unpad fails.
  static uint32_t encrypt(const BinData& key, const BinData& iv, const BinData& data, BinData& out,
                          uint32_t code);
  static uint32_t decrypt(const BinData& key, const BinData& iv, const BinData& data, BinData& out,
                          uint32_t code);

  // Reads the source to its end in chunks and writes the result to the sink; any failed read or
  // short write fails the operation.
  static uint32_t encryptStream(const BinData& key, const BinData& iv, IDataReader* reader,
                                IDataWriter* writer, uint32_t code);
  static uint32_t decryptStream(const BinData& key, const BinData& iv, IDataReader* reader,
                                IDataWriter* writer, uint32_t code);

  // The EVP cipher of a code, or null (invalid code, or a valid code without a software cipher).
  static const EVP_CIPHER* cipherByCode(uint32_t code);
  // Key length of the code's cipher, -1 when it has none.
  static int keyLen(uint32_t code);
  // Dotted content-encryption OID, "" for codes without a cipher.
  static const char* cipherOid(uint32_t code);
  // The SM4 content-encryption object (1.2.156.10197.1.104, "SMS4"), built once from its DER bytes.
  static const ASN1_OBJECT* sm4Object();

  // Checks the code and the key and IV lengths; on success *cipher is the code's cipher.
  static uint32_t checkArgs(uint32_t code, const BinData& key, const BinData& iv,
                            const EVP_CIPHER** cipher);
};

}  // namespace sigvale
