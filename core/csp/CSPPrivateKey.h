#pragma once
// A private key held in a CryptoAPI provider's key container. Opened on an existing container or
// made by genKey; it releases its handles when destroyed and never deletes a container.
#include <cstdint>
#include <memory>
#include <string>

#include "core/gateway/BinData.h"
#include "core/pki/CertAndKeyInfo.h"
#include "core/pki/IPrivateKey.h"
#include "platform/crypto/CryptoApi.h"

namespace sigvale {

class Cert;

// Key types of genKey.
inline constexpr uint32_t kCspKeyRsa1024 = 1;
inline constexpr uint32_t kCspKeyRsa2048 = 2;
inline constexpr uint32_t kCspKeySm2 = 17;

// The inputs of an encryption key-pair import (CspEncKeyImport.cpp).
struct EncKeyImport {
  BinData encSymmKey;     // symmetric key, encrypted to the signature key
  BinData iv;             // of the private key's symmetric encryption
  BinData encPrivateKey;  // the encryption private key, encrypted with the symmetric key
  uint32_t symmAlg = 0;   // symmetric code
  bool gmmode = false;    // envelope form: the provider unwraps both layers
  bool saveCertToKey = false;
};

class CSPPrivateKey final : public IPrivateKey {
 public:
  CSPPrivateKey() = default;
  ~CSPPrivateKey() override;

  uint32_t open(const PriKeyInfo& info);
  // keyAlg: the certificate's public-key algorithm code (1, 2, 3, 16 RSA; 17 SM2).
  uint32_t openWithAlg(const PriKeyInfo& info, uint32_t keyAlg);
  uint32_t openWithPublicKey(const PriKeyInfo& info, const IPublicKey* publicKey);
  uint32_t genKey(const std::u16string& provName, uint32_t provType, const std::u16string& container,
                  uint32_t keyType, uint32_t extraFlags, bool isSignKey);
  uint32_t setCertificate(const Cert& cert);
  // Hands the PIN to a token provider for this key (KP_SIGNATURE_PIN or KP_KEYEXCHANGE_PIN by
  // the key's slot): 0, or 0xFFFFFFFF when the provider refuses it.
  uint32_t setPin(const std::u16string& pin);
  // Installs an encryption key pair into this key's provider (see CspEncKeyImport.cpp).
  uint32_t importEncKey(const Cert& encCert, const EncKeyImport& in, PriKeyInfo& out);

  uint32_t decrypt(const BinData& cipher, BinData& plain) override;
  uint32_t sign(const BinData& data, uint32_t hashAlg, BinData& signature) override;
  uint32_t signDefault(const BinData& data, BinData& signature) override;
  uint32_t signHash(const BinData& digest, BinData& signature) override;
  uint32_t getAlg() const override;
  std::unique_ptr<IPublicKey> getPublicKey() const override;
  uint32_t reserved() override { return 0xFFFFFFFF; }

  const PriKeyInfo& priKeyInfo() const { return info_; }

 private:
  uint32_t acquireAndGetKey(const PriKeyInfo& info);
  uint32_t exportPublic(uint32_t keyType);
  // Signs the prepared hash object and converts the result to the external form.
  uint32_t signHashObject(platform::HCRYPTHASH hash, BinData& signature) const;
  uint32_t checkedSm2Sign(platform::HCRYPTHASH hash, const BinData& data, BinData& signature) const;
  platform::DWORD keySpec() const { return info_.isSignKey ? platform::AT_SIGNATURE : platform::AT_KEYEXCHANGE; }
  uint32_t importEnvelope(const Cert& encCert, const EncKeyImport& in, PriKeyInfo& out);
  uint32_t importPlain(const Cert& encCert, const EncKeyImport& in, PriKeyInfo& out);
  void release();

  platform::HCRYPTPROV prov_ = 0;
  platform::HCRYPTKEY key_ = 0;
  PriKeyInfo info_;
  std::unique_ptr<IPublicKey> publicKey_;
};

// A new public key of the same class as `key`, loaded from its encoding; null when that fails.
std::unique_ptr<IPublicKey> copyPublicKey(const IPublicKey& key, uint32_t* code = nullptr);
// The public half of a provider key as a public key object (keyType: 17 or an SM2 identifier
// gives SM2, anything else RSA).
uint32_t exportCspPublicKey(platform::HCRYPTKEY key, uint32_t keyType, std::unique_ptr<IPublicKey>& out);
// A certificate key-provider property on key: KP_CERTIFICATE with the DER bytes.
uint32_t storeCertOnKey(platform::HCRYPTKEY key, const Cert& cert);

}  // namespace sigvale
