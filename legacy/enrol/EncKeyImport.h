#pragma once
// Import of an encryption key pair that a certification authority generated and sent enveloped
// to the user's signing key: the session key ("user seal") is enciphered to the signing key, the
// private key under the session key.
//   mode 1: the provider opens the seal, the private key is deciphered here and imported plain;
//   mode 2: the provider unwraps both (SIMPLEBLOB, then a PRIVATEKEYBLOB wrapped by it).
#include <cstdint>
#include <string>

#include "legacy/pki/Cert.h"
#include "legacy/store/StoreAccess.h"

namespace sigvale::legacy {

struct EncKeyPackage {
  Bytes userSeal;        // message form: SM2Cipher DER, or RSA big-endian
  Bytes encPrivateKey;   // mode 1: symmetric ciphertext; mode 2: ECB-wrapped key part
  uint32_t symmAlg = 0;  // mode 1: symmetric code; mode 2: the session key's ALG_ID, as given
  Bytes iv;              // mode 1
};

// Imports the key into the target container as its exchange key. The target is a new container
// (its name returned in target.container) when the signing key is an exchange key, else the
// signing key's own container. False when any step fails; a new container is then removed.
bool importEncKey(uint32_t mode, const KeyPlace& signKey, const Cert& signCert, const Cert& encCert,
                  const EncKeyPackage& pkg, KeyPlace& target);

}  // namespace sigvale::legacy
