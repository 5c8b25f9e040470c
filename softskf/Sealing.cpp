/*
 * Provides the secret-handling primitives behind PIN records. PBKDF2 turns a PIN and its salt into
 * one master value, and two HMAC labels split that value into a verifier and a wrapping key. seal
 * and unseal use AES-256-GCM with the context string as additional authenticated data, so a sealed
 * value opens only under the same key and context. Temporary secrets are cleansed with wipe.
 */
#include "softskf/Sealing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace softskf {
namespace {

// The 12-byte GCM nonce is stored in front of the ciphertext and the 16-byte tag after it.
constexpr size_t kIvLen = 12;
constexpr size_t kTagLen = 16;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// HMAC-SHA256 of the label under key gives 32 bytes. Different labels give unrelated outputs from
// the same master value.
Bytes hmacLabel(const Bytes& key, const char* label) {
  Bytes out(32);
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const uint8_t*>(label),
       std::char_traits<char>::length(label), out.data(), &len);
  out.resize(len);
  return out;
}

}  // namespace

void wipe(Bytes& b) {
  if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
  b.clear();
}

void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

bool randomBytes(Bytes& out, size_t n) {
  out.resize(n);
  return RAND_bytes(out.data(), static_cast<int>(n)) == 1;
}

PinKeys derivePinKeys(const std::string& pin, const Bytes& salt, uint32_t iterations) {
  Bytes master(32);
  PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt.data(), static_cast<int>(salt.size()),
                    static_cast<int>(iterations ? iterations : 1), EVP_sha256(), 32, master.data());
  PinKeys keys{hmacLabel(master, "softskf pin verifier"), hmacLabel(master, "softskf pin wrap")};
  wipe(master);
  return keys;
}

bool makePinRecord(const std::string& pin, const Bytes& dataKey, uint32_t iterations, uint32_t maxRetry,
                   PinRecord& out) {
  // Each record gets its own random 16-byte salt, so two records for the same PIN have different
  // verifiers and wrap keys.
  if (!randomBytes(out.salt, 16)) return false;
  PinKeys keys = derivePinKeys(pin, out.salt, iterations);
  out.verifier = keys.verifier;
  out.wrappedDataKey = seal(keys.wrapKey, dataKey, "data key");
  wipe(keys.wrapKey);
  out.maxRetry = maxRetry;
  out.remaining = maxRetry;
  return !out.wrappedDataKey.empty();
}

bool openPinRecord(const PinRecord& record, const PinKeys& keys, Bytes& dataKey) {
  // A size mismatch is refused first. CRYPTO_memcmp then takes the same time wherever the bytes
  // differ.
  if (keys.verifier.size() != record.verifier.size() ||
      CRYPTO_memcmp(keys.verifier.data(), record.verifier.data(), record.verifier.size()) != 0)
    return false;
  return unseal(keys.wrapKey, record.wrappedDataKey, "data key", dataKey);
}

// The output layout is IV | ciphertext | tag, so a 32-byte data key seals to 12 + 32 + 16 = 60
// bytes. An empty result means failure, including a key that is not 32 bytes long.
Bytes seal(const Bytes& key, const Bytes& plain, const std::string& context) {
  Bytes out;
  if (key.size() != 32 || !randomBytes(out, kIvLen)) return {};
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  out.resize(kIvLen + plain.size() + kTagLen);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(context.data()),
                        static_cast<int>(context.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kIvLen, &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kIvLen + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, out.data() + kIvLen + plain.size()) != 1)
    return {};
  return out;
}

bool unseal(const Bytes& key, const Bytes& sealed, const std::string& context, Bytes& plain) {
  // Anything shorter than 28 bytes cannot hold an IV and a tag.
  if (key.size() != 32 || sealed.size() < kIvLen + kTagLen) return false;
  size_t n = sealed.size() - kIvLen - kTagLen;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes tag(sealed.end() - kTagLen, sealed.end());
  // Leaves 16 bytes of slack beyond the ciphertext length for the decrypt calls.
  Bytes out(n + 16);
  int len = 0, fin = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(context.data()),
                              static_cast<int>(context.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data() + kIvLen, static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &fin) == 1;
  // A wrong tag or context fails in EVP_DecryptFinal_ex. The tentative plaintext is then wiped and
  // plain is left untouched.
  if (!ok) {
    wipe(out);
    return false;
  }
  out.resize(static_cast<size_t>(len + fin));
  plain = std::move(out);
  return true;
}

}  // namespace softskf
