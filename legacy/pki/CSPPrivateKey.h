#pragma once
// CSPPrivateKey: a private key kept in a CryptoAPI key container (the platform's providers).
// open() acquires the container and the key of a key spec; the handles are released with the
// object. A public key may be attached (usually the certificate's), so that the key family and
// the SM2 identity digest Z come from the certificate rather than from the provider.
// Unlike the core library's CSP key, results stay in the provider's byte order; the message code
// converts them.
#include <string>

#include "legacy/pki/PrivateKey.h"
#include "platform/crypto/CryptoApi.h"

namespace sigvale::legacy {

class CSPPrivateKey final : public IPrivateKey {
 public:
  CSPPrivateKey() = default;
  ~CSPPrivateKey() override;

  // CryptAcquireContextW(container, provider, type, 0) and CryptGetUserKey(keySpec); replaces any
  // previous handles. False when either call fails (the object is then empty).
  bool open(const std::u16string& provName, uint32_t provType, const std::u16string& container, uint32_t keySpec);
  // Keeps a copy of key (exported and loaded again).
  void attachPublicKey(const IPublicKey& key);
  uint32_t keySpec() const { return keySpec_; }

  // CryptDecrypt of a copy of cipher (provider order), no hash, final.
  bool decrypt(const Bytes& cipher, Bytes& plain) override;
  // Hash object: SM3 for 33 (and for 34 with an SM2 key, Z || data being hashed), SHA-1 for 49
  // and for 34 with an RSA key, SHA-256 for 50, MD5 for 51; other codes fail.
  bool sign(const Bytes& data, uint32_t hashCode, Bytes& signature) override;
  bool signDefault(const Bytes& data, Bytes& signature) override;
  // The digest's length picks the algorithm (16 MD5, 20 SHA-1, 32 SHA-256, or SM3 for an SM2 key);
  // the digest becomes the hash object's value and is signed as it is.
  bool signHash(const Bytes& digest, Bytes& signature) override;
  uint32_t getAlg() const override;
  std::unique_ptr<IPublicKey> getPublicKey() const override;

 private:
  void close();
  // Signs the value of hash with the key spec; false on any provider failure.
  bool signHashObject(platform::HCRYPTHASH hash, Bytes& signature) const;
  uint32_t keySpec_ = 0;
  platform::HCRYPTPROV prov_ = 0;
  platform::HCRYPTKEY key_ = 0;
  std::unique_ptr<IPublicKey> attached_;
};

}  // namespace sigvale::legacy
