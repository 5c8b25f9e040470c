/*
 * Drives the softskf-tool binary to create, plug and unplug software tokens and to write a
 * per-token faults file, writes CryptoAPI provider values to the registry, installs a scripted
 * pinentry program, and builds an SM2/SM4 key envelope with OpenSSL. PinProgram passes the script
 * path and its log through SIGVALE_PIN_PROGRAM and FAKE_LOG. answer and cancel switch FAKE_MODE
 * and FAKE_PIN, which the script reads on every GETPIN, so a change applies to the next prompt.
 * These variables are process-wide, and the destructor unsets all four of them.
 */
#include "tests/skf/SkfTestSupport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"
#include "platform/registry/Registry.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

namespace {

// Speaks the pinentry line protocol. It greets with OK and appends one "asked" line to $FAKE_LOG
// per GETPIN. It then returns the PIN as a D line followed by OK, or an ERR line in cancel mode.
// BYE exits, and every other command gets a plain OK.
const char* kFakePinentry = R"(#!/bin/sh
echo "OK Pleased to meet you"
while IFS= read -r line; do
  case "$line" in
    GETPIN)
      echo asked >> "$FAKE_LOG"
      if [ "$FAKE_MODE" = cancel ]; then echo "ERR 83886179 Operation cancelled <Pinentry>";
      else printf 'D %s\n' "$FAKE_PIN"; echo OK; fi ;;
    BYE) echo "OK closing connection"; exit 0 ;;
    *) echo OK ;;
  esac
done
)";

// Every token operation below goes through here, and each caller quotes its own arguments before
// passing them.
void tool(const std::string& args) { mustRun(shellQuote(binDir() + "/softskf-tool") + " " + args); }

}  // namespace

// SIGVALE_BIN_DIR is a macro, so tests find softskf-tool and softskf.so in one fixed directory.
std::string binDir() { return SIGVALE_BIN_DIR; }
std::string softskfPath() { return binDir() + "/softskf.so"; }

void makeToken(const std::string& name, const std::string& serial) {
  // The SO PIN, the retry count and the KDF iteration count are fixed here. Only the user PIN is
  // shared with callers, through kUserPin, which is also what PinProgram answers by default.
  tool("init --token " + shellQuote(name) + " --serial " + shellQuote(serial) + " --user-pin " + kUserPin +
       " --so-pin 12345678 --user-retry 6 --kdf-iterations 1000");
}
void unplugToken(const std::string& name) { tool("unplug --token " + shellQuote(name)); }
void plugToken(const std::string& name) { tool("plug --token " + shellQuote(name)); }

// The token tree is SOFTSKF_DIR when set, otherwise $SIGVALE_HOME/softskf, and the fault file
// lives at tokens/<name>/faults.
void injectFault(const std::string& name, const std::string& entryPoint, uint32_t code) {
  const char* dir = std::getenv("SOFTSKF_DIR");
  const std::string base = dir != nullptr ? std::string(dir) : std::string(std::getenv("SIGVALE_HOME")) + "/softskf";
  const std::string faults = base + "/tokens/" + name + "/faults";
  // An empty entry point deletes the faults file instead of writing one.
  if (entryPoint.empty()) {
    std::remove(faults.c_str());
    return;
  }
  char line[96];
  // Writes the code as eight uppercase hex digits, so a code of 16 gives the line "<entryPoint>
  // 0x00000010".
  std::snprintf(line, sizeof line, "%s 0x%08X\n", entryPoint.c_str(), code);
  writeFile(faults, line);
}

void setProviderValue(const std::u16string& provider, const std::u16string& valueName, const std::u16string& value,
                      uint32_t type) {
  using namespace platform;
  RegKey key;
  // The key is created under HKEY_LOCAL_MACHINE if it does not exist yet.
  const std::u16string path = u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\" + provider;
  if (key.create(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS) throw std::runtime_error("registry key not created");
  std::u16string data = value;
  // The terminating NUL is stored with the value, and the size counts two bytes per UTF-16 unit.
  // For example, "ab" becomes 3 units, which is 6 bytes.
  data.push_back(u'\0');
  if (RegSetValueExW(key.get(), valueName.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size() * 2)) != ERROR_SUCCESS)
    throw std::runtime_error("registry value not set");
}

// Writes the script into the profile with owner-only execute rights, keeps the log beside it, and
// sets kUserPin as the first answer.
PinProgram::PinProgram(const TempProfile& profile) {
  const std::string script = profile.path("fake-pinentry");
  writeFile(script, kFakePinentry);
  chmod(script.c_str(), 0700);
  log_ = profile.path("pinentry.log");
  setenv("SIGVALE_PIN_PROGRAM", script.c_str(), 1);
  setenv("FAKE_LOG", log_.c_str(), 1);
  answer(kUserPin);
}

PinProgram::~PinProgram() {
  for (const char* v : {"SIGVALE_PIN_PROGRAM", "FAKE_LOG", "FAKE_MODE", "FAKE_PIN"}) unsetenv(v);
}

void PinProgram::answer(const std::string& pin) {
  setenv("FAKE_MODE", "pin", 1);
  setenv("FAKE_PIN", pin.c_str(), 1);
}

void PinProgram::cancel() { setenv("FAKE_MODE", "cancel", 1); }

// Counts non-overlapping "asked" entries, so three GETPINs give 3. A missing or unreadable log
// means no prompt has happened yet, so the count is 0.
int PinProgram::asked() const {
  std::string text;
  try {
    text = readFile(log_);
  } catch (...) {
    return 0;
  }
  int n = 0;
  for (size_t pos = 0; (pos = text.find("asked", pos)) != std::string::npos; pos += 5) ++n;
  return n;
}

// Splits the base64 text into 64-character lines. For example, 130 characters give lines of 64, 64
// and 2.
std::string csrPem(const std::string& b64) {
  std::string pem = "-----BEGIN CERTIFICATE REQUEST-----\n";
  for (size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
  return pem + "-----END CERTIFICATE REQUEST-----\n";
}

// Pulls the private scalar out of the PEM key and left-pads it to 32 bytes. It is then encrypted
// with SM4-ECB under a random 16-byte key with padding off, so the 32 bytes become exactly two
// cipher blocks.
EnvelopedEncKey envelopeEncKey(const std::string& encKeyPem, const BinData& signPoint) {
  FILE* f = std::fopen(encKeyPem.c_str(), "r");
  if (!f) throw std::runtime_error("no key file " + encKeyPem);
  EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  BIGNUM* d = nullptr;
  if (!pkey || !EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &d)) throw std::runtime_error("no SM2 key");
  unsigned char priv[32];
  BN_bn2binpad(d, priv, 32);
  BN_free(d);
  EVP_PKEY_free(pkey);

  unsigned char symm[16];
  RAND_bytes(symm, sizeof symm);
  unsigned char encPriv[32];
  int n1 = 0, n2 = 0;
  EVP_CIPHER* sm4 = EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!sm4 || !EVP_EncryptInit_ex2(ctx, sm4, symm, nullptr, nullptr) || !EVP_CIPHER_CTX_set_padding(ctx, 0) ||
      !EVP_EncryptUpdate(ctx, encPriv, &n1, priv, 32) || !EVP_EncryptFinal_ex(ctx, encPriv + n1, &n2))
    throw std::runtime_error("SM4 failed");
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(sm4);

  // The symmetric key is SM2-encrypted to the signature point. The DER ciphertext is then
  // converted to the raw form returned as encSymmKey.
  SM2PublicKey signKey;
  BinData der, raw;
  if (signKey.init(signPoint) != 0 || signKey.encrypt(BinData(symm, 16), der) != 0 || !sm2CipherDerToRaw(der, raw))
    throw std::runtime_error("SM2 envelope failed");
  return {raw, BinData(encPriv, 32)};
}

}  // namespace sigvale::test
