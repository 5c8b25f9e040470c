/*
 * Seals and opens secrets with AES-256-GCM under a per-profile master key. masterKey reads the
 * 32-byte key file and creates it on first need, under a process-wide mutex. sealSecret and
 * openSealed each fetch the key, use it and wipe their copy. A sealed value is a version byte, a
 * 12-byte random nonce, the ciphertext (as long as the secret) and a 16-byte tag. The context
 * string is fed in as associated data, so opening needs the context that sealing used.
 */
#include "platform/crypto/KeySeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/crypto/CryptoApi.h"
#include "platform/profile/Profile.h"

namespace sigvale::platform {

namespace {

constexpr size_t kKeyLen = 32, kNonceLen = 12, kTagLen = 16;
constexpr uint8_t kVersion = 1;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Reads the master key, making it when missing. Two processes making it at once agree on one:
// the file is linked into place only when no other is there yet.
bool masterKey(uint8_t key[kKeyLen]) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  // Without a profile root there is nowhere to keep the key, so sealing and opening both fail.
  if (profileRootPath().empty()) return false;
  std::string bytes;
  // Every unsealing reads the key: the folders are made (a few system calls) only when it is missing.
  if (readWholeFile(masterKeyPath(), bytes) && bytes.size() == kKeyLen) {
    std::copy(bytes.begin(), bytes.end(), key);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  const std::string path = profilePath("crypto/master.key");
  if (path.empty()) return false;
  uint8_t fresh[kKeyLen];
  if (RAND_priv_bytes(fresh, kKeyLen) != 1) return false;
  // The key goes to a unique temporary file first, so no reader ever sees a partly written key
  // file.
  std::string tmp = path + ".newXXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, fresh, kKeyLen) == static_cast<ssize_t>(kKeyLen) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  OPENSSL_cleanse(fresh, kKeyLen);
  if (written) (void)::link(tmp.c_str(), path.c_str());  // EEXIST: another process won
  ::unlink(tmp.c_str());
  // The key is read back from the final path rather than taken from fresh, so a process that lost
  // the race uses the key the winner linked.
  if (!readWholeFile(path, bytes) || bytes.size() != kKeyLen) return false;
  std::copy(bytes.begin(), bytes.end(), key);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return true;
}

}  // namespace

std::string masterKeyPath() { return profileRootPath() + "/crypto/master.key"; }

DWORD sealSecret(const std::vector<uint8_t>& secret, const std::string& context, std::vector<uint8_t>& sealed) {
  uint8_t key[kKeyLen];
  if (!masterKey(key)) return NTE_FAIL;
  // A 32-byte secret seals to 1 + 12 + 32 + 16 = 61 bytes.
  sealed.assign(1 + kNonceLen + secret.size() + kTagLen, 0);
  sealed[0] = kVersion;
  uint8_t* nonce = sealed.data() + 1;
  uint8_t* body = nonce + kNonceLen;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // The context goes in with a null output buffer, which makes it associated data: it is
  // authenticated but not stored in the sealed value.
  const bool ok = ctx && RAND_bytes(nonce, kNonceLen) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(context.data()),
                                    static_cast<int>(context.size())) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), body, &len, secret.data(), static_cast<int>(secret.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), body + len, &len) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, body + secret.size()) == 1;
  OPENSSL_cleanse(key, kKeyLen);
  if (!ok) sealed.clear();
  return ok ? ERROR_SUCCESS : NTE_FAIL;
}

DWORD openSealed(const std::vector<uint8_t>& sealed, const std::string& context, std::vector<uint8_t>& secret) {
  // Anything shorter than 29 bytes cannot hold the version, nonce and tag; an empty secret seals
  // to exactly 29 bytes.
  if (sealed.size() < 1 + kNonceLen + kTagLen || sealed[0] != kVersion) return NTE_BAD_DATA;
  uint8_t key[kKeyLen];
  if (!masterKey(key)) return NTE_FAIL;
  const uint8_t* nonce = sealed.data() + 1;
  const uint8_t* body = nonce + kNonceLen;
  const size_t bodyLen = sealed.size() - 1 - kNonceLen - kTagLen;
  secret.assign(bodyLen, 0);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  std::vector<uint8_t> tag(body + bodyLen, body + bodyLen + kTagLen);
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(context.data()),
                                    static_cast<int>(context.size())) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), secret.data(), &len, body, static_cast<int>(bodyLen)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), secret.data() + len, &len) == 1;
  OPENSSL_cleanse(key, kKeyLen);
  // A tag mismatch shows up in EVP_DecryptFinal_ex. On any failure the partly decrypted output is
  // wiped, and every failure is reported as NTE_BAD_DATA.
  if (!ok) {
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
    return NTE_BAD_DATA;
  }
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
