#pragma once
// Symmetric ciphers by legacy code (SM4 ECB, DES-CBC, DES-EDE3-CBC, AES-128-CBC, RC4) through
// OpenSSL's generic cipher interface, and the table that ties codes to PKCS#7 object identifiers.
#include <openssl/evp.h>

#include <string>

#include "legacy/pki/LegacyAlg.h"

namespace sigvale::legacy {

struct CipherInfo {
  const EVP_CIPHER* cipher = nullptr;
  size_t keyLen = 0;
  size_t ivLen = 0;
};

// The cipher of a code 65 to 70; false for any other code.
bool cipherInfo(uint32_t symmCode, CipherInfo& out);

// Enciphers or deciphers all of data in one pass. Key and IV shorter than the cipher needs fail;
// longer ones are cut. Block ciphers pad with PKCS#7 on encryption; on decryption the padding is
// checked and removed, and a bad final block fails (out is then empty).
bool symmCipher(const Bytes& key, const Bytes& iv, const Bytes& data, uint32_t symmCode, bool encrypt, Bytes& out);

// Dotted OID of a code's cipher in enveloped data ("" for codes outside 65 to 70).
std::string cipherOid(uint32_t symmCode);
// The content-encryption object for a code (SM4 is our own object "SMS4"); null outside 65 to 70.
// The objects are shared and must not be freed.
const ASN1_OBJECT* cipherObject(uint32_t symmCode);
// Back from an enveloped message's OID: 67 to 70 for OpenSSL's ciphers, 66 for SM4, 0 otherwise.
uint32_t cipherCodeFromOid(const std::string& dottedOid);

}  // namespace sigvale::legacy
