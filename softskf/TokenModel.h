#pragma once
// What one software token holds. The model is plain data; TokenStore reads and writes it and
// Sealing guards the secrets in it (PIN verifiers, the wrapped data key, sealed private keys).
#include <cstdint>
#include <string>
#include <vector>

namespace softskf {

using Bytes = std::vector<uint8_t>;

// One PIN of an application. The PIN itself is never kept: a salted verifier derived with
// PBKDF2 proves it, and the application's data key is wrapped under a key derived the same way.
struct PinRecord {
  Bytes salt;
  Bytes verifier;
  Bytes wrappedDataKey;  // AES-256-GCM: iv | ciphertext | tag
  uint32_t maxRetry = 6;
  uint32_t remaining = 6;
  bool isDefault = false;
};

// A key pair slot of a container. The private part is sealed with the application's data key.
struct KeySlot {
  Bytes publicKey;   // SM2: X|Y (64 bytes); RSA: DER SubjectPublicKeyInfo
  Bytes sealedPrivate;
  Bytes certificate;  // DER, empty when the slot has none

  bool hasKey() const { return !publicKey.empty(); }
};

struct ContainerRecord {
  std::string name;
  uint32_t type = 0;  // 0 empty, 1 RSA, 2 SM2
  KeySlot sign;
  KeySlot exchange;

  KeySlot& slot(bool signFlag) { return signFlag ? sign : exchange; }
  const KeySlot& slot(bool signFlag) const { return signFlag ? sign : exchange; }
};

struct AppRecord {
  std::string name;
  PinRecord user;
  PinRecord admin;
  std::vector<ContainerRecord> containers;

  ContainerRecord* findContainer(const std::string& n);
};

struct TokenRecord {
  std::string serial;
  std::string label;
  std::string manufacturer = "sigvale";
  std::string issuer = "sigvale software token";
  uint32_t kdfIterations = 300000;  // PBKDF2-SHA256: about 0.1 s per PIN check
  std::vector<AppRecord> apps;

  AppRecord* findApp(const std::string& n);
};

}  // namespace softskf
