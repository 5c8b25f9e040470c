// Signing through the CryptoAPI stand-in (hash object, key from its sealed container, provider
// byte order) against OpenSSL signing the same data with the same kind of key in memory.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/CryptoApi.h"
#include "platform/registry/Registry.h"

namespace {

using namespace sigvale::platform;

// The same 1 KiB input feeds both sides, so each pair differs only in the signing path.
const std::vector<uint8_t> kData(1024, 0x5A);

// A context on a fresh container with a signature key of the given algorithm.
HCRYPTPROV benchContext(const char16_t* provider, ALG_ID alg, DWORD bits) {
  // Built once on the first call and shared by both CSP benchmarks. Each call points SIGVALE_HOME
  // at it and closes the registry databases so the acquire that follows opens them under this
  // home.
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/sigvale-csp-bench-XXXXXX";
    root = mkdtemp(tmpl);
  }
  setenv("SIGVALE_HOME", root.c_str(), 1);
  registryCloseDatabases();
  HCRYPTPROV h = 0;
  // The RSA and SM2 benchmarks get separate containers in the one profile, so a CRYPT_NEWKEYSET
  // for one never meets the other's keyset.
  const std::u16string container = alg == CALG_RSA_SIGN ? u"bench-rsa" : u"bench-sm2";
  CryptAcquireContextW(&h, container.c_str(), provider, PROV_RSA_FULL, CRYPT_NEWKEYSET);
  HCRYPTKEY k = 0;
  // The key length goes in the upper 16 bits of the flags, e.g. 2048 << 16 = 0x08000000. Only the
  // handle is destroyed; the key stays in the container, where AT_SIGNATURE finds it when signing.
  CryptGenKey(h, alg, bits << 16, &k);
  CryptDestroyKey(k);
  return h;
}

// A zero handle counts as a failed set-up. Each iteration builds, feeds and destroys its own hash
// object, so the time covers hashing the 1 KiB as well as signing.
void cspSign(benchmark::State& state, HCRYPTPROV h, ALG_ID hashAlg) {
  if (h == 0) {
    state.SkipWithError("no context");
    return;
  }
  std::vector<uint8_t> sig(512);
  for (auto _ : state) {
    HCRYPTHASH hash = 0;
    CryptCreateHash(h, hashAlg, 0, 0, &hash);
    CryptHashData(hash, kData.data(), static_cast<DWORD>(kData.size()), 0);
    // CryptSignHashW writes the signature length back into n, so n is reset to the buffer size
    // before every call.
    DWORD n = static_cast<DWORD>(sig.size());
    if (!CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, sig.data(), &n)) state.SkipWithError("sign failed");
    CryptDestroyHash(hash);
    benchmark::DoNotOptimize(sig.data());
  }
}

// A fresh digest context each iteration, and digest plus sign in one call, mirroring the
// per-iteration hash object of cspSign.
void opensslSign(benchmark::State& state, EVP_PKEY* key, const EVP_MD* md) {
  std::vector<uint8_t> sig(512);
  for (auto _ : state) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t n = sig.size();
    if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &n, kData.data(), kData.size()) != 1) {
      state.SkipWithError("openssl sign failed");
    }
    benchmark::DoNotOptimize(sig.data());
  }
}

void BM_CspSignRsa2048(benchmark::State& state) {
  // The function-local static makes the context and key once, although the benchmark function is
  // entered several times while the iteration count is estimated.
  static HCRYPTPROV h = benchContext(u"Microsoft Enhanced Cryptographic Provider v1.0", CALG_RSA_SIGN, 2048);
  cspSign(state, h, CALG_SHA_256);
}

void BM_OpenSslSignRsa2048(benchmark::State& state) {
  static EVP_PKEY* key = EVP_RSA_gen(2048);
  opensslSign(state, key, EVP_sha256());
}

void BM_CspSignSm2(benchmark::State& state) {
  static HCRYPTPROV h = benchContext(u"Sigvale SM2 Software Cryptographic Provider v1.0", CALG_SM2_SIGN, 256);
  cspSign(state, h, CALG_SM3);
}

void BM_OpenSslSignSm2(benchmark::State& state) {
  // An SM2 key paired with SM3 is the same kind of key and digest as CALG_SM2_SIGN with CALG_SM3
  // on the CSP side.
  static EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  opensslSign(state, key, EVP_sm3());
}

BENCHMARK(BM_CspSignRsa2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslSignRsa2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CspSignSm2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslSignSm2)->Unit(benchmark::kMicrosecond);

}  // namespace
