// The SM engine's primitives against OpenSSL 3's own SM2, SM3 and SM4 on the same inputs:
// SM2 raw signing of a 32-byte digest (Z precomputed), verification, encryption and decryption
// of 32 bytes; SM4-ECB and SM4-CBC decryption of 1 MiB; SM3 over 1 MiB.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

#include "sm/Sm2.h"
#include "sm/Sm2Der.h"
#include "sm/Sm3.h"
#include "sm/Sm4.h"

namespace {

namespace sm = sigvale::sm;
using Bytes = std::vector<unsigned char>;
constexpr size_t kMiB = 1 << 20;

// Returns n bytes from OpenSSL's generator; n is narrowed to int for RAND_bytes.
Bytes randomBytes(size_t n) {
  Bytes v(n);
  RAND_bytes(v.data(), int(n));
  return v;
}

// One OpenSSL key pair, loaded into ours as well; a signature and a ciphertext of each side.
struct Sm2Pair {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  sm::Sm2PriKey ours;
  Bytes digest = randomBytes(32), msg = randomBytes(32);
  Bytes osslSig, osslCipher;
  uint8_t ourSig[64];
  std::vector<uint8_t> ourCipher;
  Sm2Pair() {
    BIGNUM* d = nullptr;
    // The private scalar is read as a BIGNUM from the OpenSSL key, so both sides hold the same key
    // pair.
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &d);
    uint8_t raw[32];
    // Padded to 32 big-endian bytes: a scalar whose top byte is zero has 31 significant bytes and
    // gets one leading zero here.
    BN_bn2binpad(d, raw, 32);
    // The BIGNUM is wiped as it is freed, once its bytes have been copied out.
    BN_clear_free(d);
    ours.load(raw);
    // Our signature and ciphertext are made once here, so the verify and decrypt benchmarks only
    // time the check and the decryption.
    ours.signDigest(digest.data(), ourSig);
    ours.pub().encrypt(msg.data(), msg.size(), ourCipher);
    osslSig = osslSign();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    // 256 bytes of room for OpenSSL's ciphertext; the vector is shrunk to the length reported in
    // n.
    size_t n = 256;
    osslCipher.resize(n);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_encrypt(ctx, osslCipher.data(), &n, msg.data(), msg.size());
    osslCipher.resize(n);
    EVP_PKEY_CTX_free(ctx);
  }
  // OpenSSL's raw SM2 signature of a precomputed digest (EVP_PKEY_sign with no message digest).
  Bytes osslSign() const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    // 80 bytes of room; on any failure the result is emptied, which is what the OpenSSL signing
    // benchmark tests for.
    Bytes sig(80);
    size_t n = sig.size();
    const bool ok = EVP_PKEY_sign_init(ctx) == 1 &&
                    EVP_PKEY_sign(ctx, sig.data(), &n, digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    sig.resize(ok ? n : 0);
    return sig;
  }
};
// Built on first use and shared by all SM2 benchmarks in this file, keeping key generation and the
// reference outputs out of the timings.
Sm2Pair& pair() {
  static Sm2Pair p;
  return p;
}

void BM_SmSm2SignDigest_Ours(benchmark::State& st) {
  Sm2Pair& p = pair();
  uint8_t sig[64];
  for (auto _ : st)
    if (!p.ours.signDigest(p.digest.data(), sig)) st.SkipWithError("sign");
}
void BM_SmSm2SignDigest_OpenSsl(benchmark::State& st) {
  Sm2Pair& p = pair();
  for (auto _ : st)
    if (p.osslSign().empty()) st.SkipWithError("sign");
}

// Each side verifies a signature it made itself: ours checks ourSig, OpenSSL checks osslSig, over
// the same digest.
void BM_SmSm2VerifyDigest_Ours(benchmark::State& st) {
  Sm2Pair& p = pair();
  for (auto _ : st)
    if (!p.ours.pub().verifyDigest(p.digest.data(), p.ourSig)) st.SkipWithError("verify");
}
void BM_SmSm2VerifyDigest_OpenSsl(benchmark::State& st) {
  Sm2Pair& p = pair();
  for (auto _ : st) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(p.pkey, nullptr);
    // A fresh key context each iteration, so OpenSSL's timing includes creating and initialising
    // it.
    if (EVP_PKEY_verify_init(ctx) != 1 ||
        EVP_PKEY_verify(ctx, p.osslSig.data(), p.osslSig.size(), p.digest.data(), 32) != 1)
      st.SkipWithError("verify");
    EVP_PKEY_CTX_free(ctx);
  }
}

void BM_SmSm2Encrypt32_Ours(benchmark::State& st) {
  Sm2Pair& p = pair();
  std::vector<uint8_t> out;
  for (auto _ : st)
    if (!p.ours.pub().encrypt(p.msg.data(), p.msg.size(), out)) st.SkipWithError("encrypt");
}
void BM_SmSm2Encrypt32_OpenSsl(benchmark::State& st) {
  Sm2Pair& p = pair();
  unsigned char out[256];
  for (auto _ : st) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(p.pkey, nullptr);
    size_t n = sizeof out;
    if (EVP_PKEY_encrypt_init(ctx) != 1 || EVP_PKEY_encrypt(ctx, out, &n, p.msg.data(), p.msg.size()) != 1)
      st.SkipWithError("encrypt");
    EVP_PKEY_CTX_free(ctx);
  }
}

// Ours decrypts its own ciphertext and OpenSSL decrypts its own, both of the same 32-byte message.
void BM_SmSm2Decrypt32_Ours(benchmark::State& st) {
  Sm2Pair& p = pair();
  std::vector<uint8_t> out;
  for (auto _ : st)
    if (!p.ours.decrypt(p.ourCipher.data(), p.ourCipher.size(), out)) st.SkipWithError("decrypt");
}
void BM_SmSm2Decrypt32_OpenSsl(benchmark::State& st) {
  Sm2Pair& p = pair();
  unsigned char out[256];
  for (auto _ : st) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(p.pkey, nullptr);
    size_t n = sizeof out;
    if (EVP_PKEY_decrypt_init(ctx) != 1 ||
        EVP_PKEY_decrypt(ctx, out, &n, p.osslCipher.data(), p.osslCipher.size()) != 1)
      st.SkipWithError("decrypt");
    EVP_PKEY_CTX_free(ctx);
  }
}

BENCHMARK(BM_SmSm2SignDigest_Ours);
BENCHMARK(BM_SmSm2SignDigest_OpenSsl);
BENCHMARK(BM_SmSm2VerifyDigest_Ours);
BENCHMARK(BM_SmSm2VerifyDigest_OpenSsl);
BENCHMARK(BM_SmSm2Encrypt32_Ours);
BENCHMARK(BM_SmSm2Encrypt32_OpenSsl);
BENCHMARK(BM_SmSm2Decrypt32_Ours);
BENCHMARK(BM_SmSm2Decrypt32_OpenSsl);

// ---- SM4 decryption of 1 MiB, ECB and CBC (no padding on either side) ----
void sm4Ours(benchmark::State& st, bool cbc) {
  const Bytes key = randomBytes(16), data = randomBytes(kMiB);
  Bytes out(kMiB);
  sm::Sm4Key k;
  // The decryption key schedule is built once, outside the timed loop.
  sm::sm4SetDecryptKey(k, key.data());
  for (auto _ : st) {
    if (cbc) {
      // A zero IV made fresh each iteration, so every CBC run starts from the same chain value, as
      // OpenSSL's side does.
      uint8_t iv[16] = {};
      sm::sm4CbcDecrypt(k, iv, data.data(), out.data(), kMiB / 16);
    } else {
      sm::sm4Ecb(k, data.data(), out.data(), kMiB / 16);
    }
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
void sm4Openssl(benchmark::State& st, const char* name) {
  // A zero IV on OpenSSL's side too; the ECB cipher ignores it.
  const Bytes key = randomBytes(16), iv(16, 0), data = randomBytes(kMiB);
  Bytes out(kMiB + 16);
  EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, name, nullptr);
  // One context for all iterations, re-initialised by DecryptInit_ex each time, so only
  // initialisation and decryption are timed.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : st) {
    int n = 0;
    EVP_DecryptInit_ex(ctx, c, nullptr, key.data(), iv.data());
    // With padding off, DecryptUpdate releases every block at once; left on, it would hold back
    // the last block for a padding check that random data would not pass.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(c);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
// Thin wrappers, since BENCHMARK registers plain functions; each passes the mode or the OpenSSL
// cipher name.
void BM_SmSm4EcbDecrypt1MiB_Ours(benchmark::State& st) { sm4Ours(st, false); }
void BM_SmSm4EcbDecrypt1MiB_OpenSsl(benchmark::State& st) { sm4Openssl(st, "SM4-ECB"); }
void BM_SmSm4CbcDecrypt1MiB_Ours(benchmark::State& st) { sm4Ours(st, true); }
void BM_SmSm4CbcDecrypt1MiB_OpenSsl(benchmark::State& st) { sm4Openssl(st, "SM4-CBC"); }
BENCHMARK(BM_SmSm4EcbDecrypt1MiB_Ours);
BENCHMARK(BM_SmSm4EcbDecrypt1MiB_OpenSsl);
BENCHMARK(BM_SmSm4CbcDecrypt1MiB_Ours);
BENCHMARK(BM_SmSm4CbcDecrypt1MiB_OpenSsl);

// ---- SM3 over 1 MiB ----
void BM_SmSm3_1MiB_Ours(benchmark::State& st) {
  const Bytes data = randomBytes(kMiB);
  uint8_t d[32];
  for (auto _ : st) {
    sm::sm3(data.data(), data.size(), d);
    benchmark::DoNotOptimize(d);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
void BM_SmSm3_1MiB_OpenSsl(benchmark::State& st) {
  const Bytes data = randomBytes(kMiB);
  // Fetched once, outside the loop, so algorithm lookup is not timed.
  EVP_MD* md = EVP_MD_fetch(nullptr, "SM3", nullptr);
  unsigned char d[32];
  unsigned n = 0;
  for (auto _ : st) {
    EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
    benchmark::DoNotOptimize(d);
  }
  EVP_MD_free(md);
  // Bytes processed are iterations times 1 MiB, as for the SM4 runs.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
BENCHMARK(BM_SmSm3_1MiB_Ours);
BENCHMARK(BM_SmSm3_1MiB_OpenSsl);

}  // namespace
