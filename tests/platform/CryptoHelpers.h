/*
 * Test helpers around the crypto provider API. Prov and Key own handles and release them on
 * destruction. The export, sign and encode helpers each make a size query, then a fill call, and
 * return an empty vector on failure. CryptoTest gives each test a temporary profile and closes the
 * registry databases afterwards.
 */
#pragma once
// Small owners and shortcuts for the provider tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/KeySeal.h"
#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "tests/platform/CryptoOracle.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

using namespace sigvale::platform;

inline const char16_t* const kRsaProv = u"Microsoft Enhanced Cryptographic Provider v1.0";
inline const char16_t* const kSm2Prov = u"Sigvale SM2 Software Cryptographic Provider v1.0";

// Not copyable, so a handle is never released twice. acquire releases any context it already holds
// before acquiring a new one.
struct Prov {
  HCRYPTPROV h = 0;
  Prov() = default;
  Prov(const Prov&) = delete;
  ~Prov() {
    if (h) CryptReleaseContext(h, 0);
  }
  BOOL acquire(const char16_t* container, const char16_t* provider, DWORD flags, DWORD type = PROV_RSA_FULL) {
    if (h) CryptReleaseContext(h, 0);
    h = 0;
    return CryptAcquireContextW(&h, container, provider, type, flags);
  }
};

struct Key {
  HCRYPTKEY h = 0;
  Key() = default;
  Key(const Key&) = delete;
  ~Key() {
    if (h) CryptDestroyKey(h);
  }
};

// The second export may report a smaller size than the first, so the vector is trimmed to it.
inline Bytes exportBlob(HCRYPTKEY key, BYTE type) {
  DWORD n = 0;
  if (!CryptExportKey(key, 0, type, 0, nullptr, &n)) return {};
  Bytes out(n);
  if (!CryptExportKey(key, 0, type, 0, out.data(), &n)) return {};
  out.resize(n);
  return out;
}

// Hashes data with alg on the context and signs with the key of keySpec; empty on failure.
inline Bytes signData(HCRYPTPROV prov, ALG_ID alg, const Bytes& data, DWORD keySpec) {
  // Once created, the hash is destroyed on every path. A failed size query or a failed sign leaves
  // sig empty.
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(prov, alg, 0, 0, &hash)) return {};
  Bytes sig;
  DWORD n = 0;
  if (CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0) &&
      CryptSignHashW(hash, keySpec, nullptr, 0, nullptr, &n)) {
    sig.resize(n);
    if (!CryptSignHashW(hash, keySpec, nullptr, 0, sig.data(), &n)) sig.clear();
  }
  CryptDestroyHash(hash);
  return sig;
}

// DER RSAPublicKey of a provider's RSA PUBLICKEYBLOB.
inline Bytes rsaDerOfBlob(const Bytes& blob) {
  DWORD n = 0;
  if (!CryptEncodeObject(0x00010001u, RSA_CSP_PUBLICKEYBLOB, blob.data(), nullptr, &n)) {
    return {};
  }
  Bytes der(n);
  CryptEncodeObject(0x00010001u, RSA_CSP_PUBLICKEYBLOB, blob.data(), der.data(), &n);
  der.resize(n);
  return der;
}

// Little-endian: the bytes 01 02 03 04 read as 0x04030201.
inline uint32_t getLe32ForTest(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// True only when the master key file reads and holds exactly 32 bytes; out keeps whatever was read
// either way.
inline bool readMasterKeyForTest(std::string& out) { return readWholeFile(masterKeyPath(), out) && out.size() == 32; }

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

class CryptoTest : public ::testing::Test {
 protected:
  TempProfile profile;
  void TearDown() override { registryCloseDatabases(); }
};

}  // namespace sigvale::test
