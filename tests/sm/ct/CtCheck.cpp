// Constant-time check, run under Valgrind's memcheck: secrets (private keys, nonces, plaintexts,
// SM4 keys) are marked undefined, so memcheck reports every branch and every memory index that
// depends on them ("conditional jump depends on uninitialised value", "use of uninitialised
// value" in an address). The test runs this program with --error-exitcode=1. Values the code
// publishes on purpose (a public key, a signature, a rejection verdict) are marked defined by the
// engine itself through its ctPublic hooks, which this build turns on.
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "sm/Sm2.h"
#include "sm/Sm3.h"
#include "sm/Sm4.h"
#include "sm/SmCt.h"

namespace sm = sigvale::sm;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "ct_check: %s failed\n", what);
    ++failures;
  }
}

void sm2Operations() {
  // A loaded key: d·G, (1 + d)^-1 and the range check on a secret d.
  uint8_t d[32];
  RAND_bytes(d, sizeof d);
  d[0] &= 0x7F;  // below n
  d[31] |= 1;    // not zero
  sm::ctSecret(d, sizeof d);
  sm::Sm2PriKey key;
  check(key.load(d), "load");

  // Signing: the nonce comes out of the engine's generator, which marks it secret itself.
  uint8_t e[32], sig[64];
  RAND_bytes(e, sizeof e);
  check(key.signDigest(e, sig), "sign");
  check(key.pub().verifyDigest(e, sig), "verify");

  // Encryption of a secret message and decryption with the secret key.
  uint8_t msg[32];
  RAND_bytes(msg, sizeof msg);
  sm::ctSecret(msg, sizeof msg);
  std::vector<uint8_t> cipher, plain;
  check(key.pub().encrypt(msg, sizeof msg, cipher), "encrypt");
  check(key.decrypt(cipher.data(), cipher.size(), plain), "decrypt");

  // Key generation.
  sm::Sm2PriKey fresh;
  check(fresh.generate(), "generate");
}

void sm4Operations() {
  uint8_t raw[16], iv[16];
  std::vector<uint8_t> data(16 * 37), out(data.size());
  RAND_bytes(raw, sizeof raw);
  RAND_bytes(iv, sizeof iv);
  RAND_bytes(data.data(), int(data.size()));
  sm::ctSecret(raw, sizeof raw);
  sm::ctSecret(data.data(), data.size());
  sm::Sm4Key enc, dec;
  sm::sm4SetEncryptKey(enc, raw);
  sm::sm4SetDecryptKey(dec, raw);
  // 37 blocks: a sixteen-block group, eight-block groups and a tail, whichever the processor runs.
  sm::sm4Ecb(enc, data.data(), out.data(), 37);
  sm::sm4Ecb(dec, out.data(), out.data(), 37);
  sm::sm4CbcEncrypt(enc, iv, data.data(), out.data(), 37);
  sm::sm4CbcDecrypt(dec, iv, out.data(), out.data(), 37);
  sm::sm4Block(enc, data.data(), out.data());
}

void sm3Operations() {
  uint8_t secret[200], digest[32];
  RAND_bytes(secret, sizeof secret);
  sm::ctSecret(secret, sizeof secret);
  sm::sm3(secret, sizeof secret, digest);
}

}  // namespace

// A deliberate secret-dependent branch: the test that runs this expects memcheck to fail, which
// shows that the marks reach memcheck at all.
int canary() {
  uint8_t secret[1];
  RAND_bytes(secret, 1);
  sm::ctSecret(secret, 1);
  volatile int sink = 0;
  if (secret[0] & 1) sink = 1;
  return sink * 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--canary") == 0) return canary();
  sm2Operations();
  sm4Operations();
  sm3Operations();
  if (failures == 0) std::puts("ct_check: done");
  return failures == 0 ? 0 : 2;
}
