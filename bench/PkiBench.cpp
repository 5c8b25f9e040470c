// SM3, SM4 (through SymmUtil), SM2 verification and SM2 encryption, each against OpenSSL 3.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

#include "core/gateway/BinData.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/SymmUtil.h"
#include "sm/Sm2.h"
#include "sm/Sm2Der.h"
#include "sm/Sm3.h"

namespace {

using sigvale::BinData;
constexpr size_t kMiB = 1 << 20;
// The identity handed to OpenSSL when it computes Z; each use passes 16 as its length, the
// characters before the terminator.
const char kId[] = "1234567812345678";

// Returns n bytes from OpenSSL's generator; n is narrowed to int for RAND_bytes, so it has to fit
// in one.
std::vector<unsigned char> randomBytes(size_t n) {
  std::vector<unsigned char> v(n);
  RAND_bytes(v.data(), int(n));
  return v;
}

// ---- SM3 over 1 MiB ----
void Sm3Ours(benchmark::State& st) {
  auto data = randomBytes(kMiB);
  uint8_t d[32];
  // The input is made before the loop, so only the hash is timed; DoNotOptimize keeps the digest
  // live so the call is not dropped.
  for (auto _ : st) {
    sigvale::sm::sm3(data.data(), data.size(), d);
    benchmark::DoNotOptimize(d);
  }
  // Throughput is iterations times the input size: 500 iterations report 500 MiB, from which bytes
  // per second are derived.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
void Sm3Openssl(benchmark::State& st) {
  auto data = randomBytes(kMiB);
  // The SM3 implementation is fetched once, outside the loop, and freed after it, so lookup cost
  // stays out of the timing.
  EVP_MD* md = EVP_MD_fetch(nullptr, "SM3", nullptr);
  unsigned char d[32];
  unsigned n = 0;
  for (auto _ : st) {
    EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
    benchmark::DoNotOptimize(d);
  }
  EVP_MD_free(md);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
BENCHMARK(Sm3Ours)->Name("BM_Sm3_1MiB_Ours");
BENCHMARK(Sm3Openssl)->Name("BM_Sm3_1MiB_OpenSsl");

// ---- SM4-ECB over 1 MiB ----
void Sm4Ours(benchmark::State& st) {
  // A random 16-byte key; iv stays empty since ECB takes none, and out is reused by every
  // iteration.
  BinData key(randomBytes(16).data(), 16), iv, out;
  auto raw = randomBytes(kMiB);
  BinData data(raw.data(), uint32_t(raw.size()));
  for (auto _ : st) {
    if (sigvale::SymmUtil::encrypt(key, iv, data, out, sigvale::alg::kSymmSm4) != 0) st.SkipWithError("encrypt");
    benchmark::DoNotOptimize(out.buf());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
void Sm4Openssl(benchmark::State& st) {
  auto key = randomBytes(16), data = randomBytes(kMiB);
  // One block of headroom: OpenSSL pads by default, so a block-aligned 1 MiB input comes out as 1
  // MiB plus a full 16-byte padding block.
  std::vector<unsigned char> out(kMiB + 16);
  EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr);
  for (auto _ : st) {
    // The context is made, initialised and freed inside the loop, so that set-up is part of each
    // timed iteration; the final call writes the padding block after the n bytes already produced.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, c, nullptr, key.data(), nullptr);
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_free(c);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kMiB));
}
BENCHMARK(Sm4Ours)->Name("BM_Sm4Ecb_1MiB_SymmUtil");
BENCHMARK(Sm4Openssl)->Name("BM_Sm4Ecb_1MiB_OpenSsl");

// ---- SM2: one OpenSSL key pair, its point loaded into our SM2PublicKey ----
struct Sm2Fixture {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  sigvale::SM2PublicKey ours;
  std::vector<unsigned char> msg = randomBytes(32);
  std::vector<unsigned char> derSig;
  Sm2Fixture() {
    unsigned char pub[65];
    size_t n = 0;
    // OpenSSL's uncompressed encoding of the public point, at most 65 bytes, with n set to the
    // length written; it is loaded into the library's own key type.
    EVP_PKEY_get_octet_string_param(pkey, "pub", pub, sizeof pub, &n);
    ours.init(BinData(pub, uint32_t(n)));
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(pkey, nullptr);
    // The identity goes into the key context, which is attached to the digest context before
    // DigestSignInit, so the signature's Z uses kId.
    EVP_PKEY_CTX_set1_id(pctx, kId, 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, pkey);
    // 80 bytes leave room for a DER signature; the vector is then shrunk to the length OpenSSL
    // reports.
    derSig.resize(80);
    size_t sl = derSig.size();
    EVP_DigestSign(md, derSig.data(), &sl, msg.data(), msg.size());
    derSig.resize(sl);
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
  }
  ~Sm2Fixture() { EVP_PKEY_free(pkey); }
};
// Built on the first call and shared by every SM2 benchmark, so key generation and the reference
// signature stay outside the timed loops.
Sm2Fixture& sm2() {
  static Sm2Fixture f;
  return f;
}

// Both sides verify a DER signature over a 32-byte message: Z, SM3(Z || M), then the check.
void Sm2VerifyOurs(benchmark::State& st) {
  Sm2Fixture& f = sm2();
  BinData msg(f.msg.data(), 32), sig(f.derSig.data(), uint32_t(f.derSig.size()));
  for (auto _ : st)
    if (f.ours.verify(msg, sigvale::alg::kHashSm3WithZ, sig) != 0) st.SkipWithError("verify");
}
void Sm2VerifyOpenssl(benchmark::State& st) {
  Sm2Fixture& f = sm2();
  for (auto _ : st) {
    // OpenSSL's side rebuilds both contexts and sets the identity each iteration, so that set-up
    // is timed along with Z, the hash and the check.
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(f.pkey, nullptr);
    EVP_PKEY_CTX_set1_id(pctx, kId, 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, f.pkey);
    if (EVP_DigestVerify(md, f.derSig.data(), f.derSig.size(), f.msg.data(), f.msg.size()) != 1)
      st.SkipWithError("verify");
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
  }
}
BENCHMARK(Sm2VerifyOurs)->Name("BM_Sm2Verify_Ours");
BENCHMARK(Sm2VerifyOpenssl)->Name("BM_Sm2Verify_OpenSsl");

// Both sides produce the DER SM2Cipher of a 32-byte message.
void Sm2EncryptOurs(benchmark::State& st) {
  Sm2Fixture& f = sm2();
  BinData msg(f.msg.data(), 32), out;
  for (auto _ : st)
    if (f.ours.encrypt(msg, out) != 0) st.SkipWithError("encrypt");
}
void Sm2EncryptOpenssl(benchmark::State& st) {
  Sm2Fixture& f = sm2();
  unsigned char out[200];
  for (auto _ : st) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.pkey, nullptr);
    // n is reset to the buffer's capacity each iteration, since the call overwrites it with the
    // ciphertext length.
    size_t n = sizeof out;
    EVP_PKEY_encrypt_init(ctx);
    if (EVP_PKEY_encrypt(ctx, out, &n, f.msg.data(), f.msg.size()) != 1) st.SkipWithError("encrypt");
    EVP_PKEY_CTX_free(ctx);
  }
}
BENCHMARK(Sm2EncryptOurs)->Name("BM_Sm2Encrypt32_Ours");
BENCHMARK(Sm2EncryptOpenssl)->Name("BM_Sm2Encrypt32_OpenSsl");

}  // namespace
