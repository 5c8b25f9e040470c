#pragma once
// Key generation in a provider container and the PKCS#10 request the legacy server makes for it.
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "legacy/pki/CSPPrivateKey.h"

namespace sigvale::legacy {

struct ReqFree {
  void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
using ReqPtr = std::unique_ptr<X509_REQ, ReqFree>;

// A new key pair in a new container (a fresh GUID name): keyAlg 1 RSA-1024, 2 RSA-2048, 17 SM2;
// extraFlags are OR-ed into the generation flags. On success key is opened on it.
bool genKeyPair(const std::u16string& provName, uint32_t provType, uint32_t keySpec, uint32_t keyAlg,
                uint32_t extraFlags, CSPPrivateKey& key, std::u16string& container);

// A request with one commonName (UTF-8), version 1, the key's public key and its signature:
// SM2 with SM3 in the 70-byte form, RSA as sha256WithRSAEncryption in big-endian order.
ReqPtr buildCsr(IPrivateKey& key, const std::u16string& commonName);

}  // namespace sigvale::legacy
