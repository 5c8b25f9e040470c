// The software token against OpenSSL 3: SM2 signing of one digest through SKF_ECCSignData
// (token read, key unsealed, signature) next to OpenSSL's SM2 signing of the same digest, and
// the deliberate cost of a PIN verification at the default key-derivation setting.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "softskf/PinService.h"
#include "softskf/SkfTypes.h"
#include "softskf/TokenStore.h"

namespace {

using namespace softskf;

constexpr const char* kPin = "11111111";

// Entry points of the software token library, filled by dlsym in World's constructor.
struct Skf {
  ULONG (*connect)(LPSTR, DEVHANDLE*);
  ULONG (*openApp)(DEVHANDLE, LPSTR, HAPPLICATION*);
  ULONG (*verify)(HAPPLICATION, ULONG, LPSTR, ULONG*);
  ULONG (*create)(HAPPLICATION, LPSTR, HCONTAINER*);
  ULONG (*gen)(HCONTAINER, ULONG, ECCPUBLICKEYBLOB*);
  ULONG (*sign)(HCONTAINER, BYTE*, ULONG, ECCSIGNATUREBLOB*);
};

template <class T>
void bind(void* lib, const char* name, T& fn) {
  // Looks up a symbol and casts it to the pointer type; a missing symbol throws with its name.
  fn = reinterpret_cast<T>(dlsym(lib, name));
  if (!fn) throw std::runtime_error(name);
}

// A profile root with two tokens: "bench" (default key-derivation cost) and "cheap".
struct World {
  std::string root;
  Skf skf{};
  HAPPLICATION app = nullptr;
  HAPPLICATION defaultCostApp = nullptr;
  HCONTAINER container = nullptr;

  World() {
    char tmpl[] = "/tmp/softskf-bench-XXXXXX";
    // A fresh directory each run; SIGVALE_HOME points at it before any token is made or the
    // library is opened.
    root = mkdtemp(tmpl);
    setenv("SIGVALE_HOME", root.c_str(), 1);
    // The cheap token holds the container whose signing is timed, so the PIN check during set-up
    // takes little time.
    makeToken("cheap", 1000);
    // The second token uses whatever iteration count a default TokenRecord carries, so
    // BM_VerifyPinDefaultCost measures that default.
    makeToken("bench", TokenRecord{}.kdfIterations);
    void* lib = dlopen((std::string(SIGVALE_BIN_DIR) + "/softskf.so").c_str(), RTLD_NOW);
    if (!lib) throw std::runtime_error(dlerror());
    bind(lib, "SKF_ConnectDev", skf.connect);
    bind(lib, "SKF_OpenApplication", skf.openApp);
    bind(lib, "SKF_VerifyPIN", skf.verify);
    bind(lib, "SKF_CreateContainer", skf.create);
    bind(lib, "SKF_GenECCKeyPair", skf.gen);
    bind(lib, "SKF_ECCSignData", skf.sign);
    app = open("cheap");
    defaultCostApp = open("bench");
    ULONG retry = 0;
    ECCPUBLICKEYBLOB pub{};
    // PIN verification, creation of container c1 and SM2 key generation run in order; the first
    // nonzero return stops the chain and throws.
    if (skf.verify(app, USER_TYPE, const_cast<char*>(kPin), &retry) ||
        skf.create(app, const_cast<char*>("c1"), &container) || skf.gen(container, SGD_SM2_1, &pub))
      throw std::runtime_error("token set-up failed");
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  static void makeToken(const std::string& name, uint32_t iterations) {
    TokenRecord t;
    t.serial = name;
    t.kdfIterations = iterations;
    AppRecord app;
    // The comma expression adds the application only when makeApp returned zero and always yields
    // false, so it never stops the chain; createToken then stores the record.
    if (makeApp("SIGVALE", "12345678", 10, kPin, 6, iterations, app) || (t.apps.push_back(app), false) ||
        createToken(name, t))
      throw std::runtime_error("cannot create token " + name);
  }

  // Connects to the named token and opens its "SIGVALE" application; either failure throws.
  HAPPLICATION open(const char* token) {
    DEVHANDLE dev = nullptr;
    HAPPLICATION a = nullptr;
    if (skf.connect(const_cast<char*>(token), &dev) || skf.openApp(dev, const_cast<char*>("SIGVALE"), &a))
      throw std::runtime_error("cannot open token");
    return a;
  }
};

// Built on first use and shared, so token creation and key generation are outside every timed
// loop.
World& world() {
  static World w;
  return w;
}

struct OpenSslSigner {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"), EVP_PKEY_free};
  // The signing context is made from the key and initialised once in the constructor; every sign
  // call reuses it.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx{EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr),
                                                                  EVP_PKEY_CTX_free};
  OpenSslSigner() { EVP_PKEY_sign_init(ctx.get()); }
  bool sign(const unsigned char* digest) {
    unsigned char sig[80];
    size_t len = sizeof sig;
    // A raw SM2 signature of the 32-byte digest as given; the signature is discarded, only success
    // is returned.
    return EVP_PKEY_sign(ctx.get(), sig, &len, digest, 32) == 1;
  }
};

// The same fixed 32-byte digest for both signers; elements past the tenth are zero.
unsigned char gDigest[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

void BM_SkfEccSignData(benchmark::State& state) {
  World& w = world();
  ECCSIGNATUREBLOB sig;
  for (auto _ : state)
    if (w.skf.sign(w.container, gDigest, 32, &sig)) state.SkipWithError("SKF_ECCSignData failed");
}
BENCHMARK(BM_SkfEccSignData)->Unit(benchmark::kMicrosecond);

void BM_OpenSslSm2SignDigest(benchmark::State& state) {
  // The signer is built before the loop, so key generation is not timed.
  OpenSslSigner s;
  for (auto _ : state)
    if (!s.sign(gDigest)) state.SkipWithError("EVP_PKEY_sign failed");
}
BENCHMARK(BM_OpenSslSm2SignDigest)->Unit(benchmark::kMicrosecond);

// PIN verification at the default cost (intended: 50 to 500 ms on a desktop).
void BM_VerifyPinDefaultCost(benchmark::State& state) {
  World& w = world();
  ULONG retry = 0;
  for (auto _ : state)
    if (w.skf.verify(w.defaultCostApp, USER_TYPE, const_cast<char*>(kPin), &retry))
      state.SkipWithError("SKF_VerifyPIN failed");
}
// Only five iterations, since each verification is deliberately slow; times are shown in
// milliseconds.
BENCHMARK(BM_VerifyPinDefaultCost)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
