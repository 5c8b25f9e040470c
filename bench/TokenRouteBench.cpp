// "/dirirude/signdata" of 1 KiB through the token edition's hdlReqU8, next to a bare SKF
// signature of the same data on the same software token: the host computes SM3(Z || data) and
// the token signs it. Two peers: a one-shot native signer (connect, open the application, verify
// the PIN, open the container, sign, disconnect; what the route does per request) and the
// signature alone in a session kept open.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/CoreExports.h"
#include "core/gateway/Base64.h"
#include "core/pki/SM2PublicKey.h"
#include "sm/Sm3.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "softskf/SkfTypes.h"

namespace {

using namespace softskf;
using sigvale::bench::Buf;
using sigvale::bench::hostAlloc;
using sigvale::bench::U8Fn;

constexpr const char* kPin = "11111111";
constexpr const char* kToken = "tokenbench";

// Entry points of the software token library, filled by dlsym in World's constructor.
struct Skf {
  ULONG (*connect)(LPSTR, DEVHANDLE*);
  ULONG (*disconnect)(DEVHANDLE);
  ULONG (*openApp)(DEVHANDLE, LPSTR, HAPPLICATION*);
  ULONG (*verify)(HAPPLICATION, ULONG, LPSTR, ULONG*);
  ULONG (*create)(HAPPLICATION, LPSTR, HCONTAINER*);
  ULONG (*openContainer)(HAPPLICATION, LPSTR, HCONTAINER*);
  ULONG (*gen)(HCONTAINER, ULONG, ECCPUBLICKEYBLOB*);
  ULONG (*importCert)(HCONTAINER, BOOL, BYTE*, ULONG);
  ULONG (*sign)(HCONTAINER, BYTE*, ULONG, ECCSIGNATUREBLOB*);
};

template <class T>
void bind(void* lib, const char* name, T& fn) {
  // Looks up a symbol and casts it to the pointer type; a missing symbol throws with its name.
  fn = reinterpret_cast<T>(dlsym(lib, name));
  if (!fn) throw std::runtime_error(name);
}

void run(const std::string& command) {
  // Runs a shell command; any nonzero status throws with the command text.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A certificate (serial 0x1234) for the token's SM2 point, issued by a throwaway P-256 key: the
// route never checks the issuer's signature.
std::string certFor(const uint8_t point[65]) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  // The token's 65-byte point is turned into an OpenSSL SM2 public key through a parameter list.
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point, 65);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
  EVP_PKEY* pub = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &pub, EVP_PKEY_PUBLIC_KEY, params);
  // A throwaway P-256 key signs the certificate; the certificate carries the SM2 key, and its
  // subject doubles as issuer.
  EVP_PKEY* issuer = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1234);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 365);
  X509_set_pubkey(x, pub);
  X509_sign(x, issuer, EVP_sha256());
  unsigned char* der = nullptr;
  // With a null output pointer, i2d_X509 allocates the DER buffer itself, freed below with
  // OPENSSL_free; a failed encoding leaves an empty string, which throws.
  const int len = i2d_X509(x, &der);
  std::string out(reinterpret_cast<char*>(der), len > 0 ? len : 0);
  OPENSSL_free(der);
  X509_free(x);
  EVP_PKEY_free(issuer);
  EVP_PKEY_free(pub);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  if (out.empty()) throw std::runtime_error("no certificate");
  return out;
}

// One token of the fixed provider with a signature key and its certificate, logged in through
// the token edition (so the route asks no dialog), and a session of our own on it.
struct World {
  Skf skf{};
  DEVHANDLE dev = nullptr;
  HAPPLICATION app = nullptr;
  HCONTAINER container = nullptr;
  uint8_t point[65] = {0x04};
  U8Fn core = nullptr;
  std::string data = std::string(1024, 'd');

  World() {
    char tmpl[] = "/tmp/sigvale-token-bench-XXXXXX";
    // The temporary directory becomes SIGVALE_HOME, and the registry databases are closed next,
    // before the tool writes anything under the new root.
    setenv("SIGVALE_HOME", mkdtemp(tmpl), 1);
    sigvale::platform::registryCloseDatabases();
    const std::string tool = std::string(SIGVALE_BIN_DIR) + "/softskf-tool";
    // A cheap PIN check (1000 key-derivation rounds), so that the route's own work shows.
    run(tool + " init --token " + kToken + " --serial BENCH-1 --user-pin " + kPin +
        " --so-pin 12345678 --kdf-iterations 1000 >/dev/null");
    // Registers the software token under the fixed provider name in the registry, so the token
    // edition finds it.
    run(tool + " register --registry --name 'QUILLON KeyNG CSP For Norka V2.0' >/dev/null");
    void* lib = dlopen((std::string(SIGVALE_BIN_DIR) + "/softskf.so").c_str(), RTLD_NOW);
    if (!lib) throw std::runtime_error(dlerror());
    bind(lib, "SKF_ConnectDev", skf.connect);
    bind(lib, "SKF_DisConnectDev", skf.disconnect);
    bind(lib, "SKF_OpenApplication", skf.openApp);
    bind(lib, "SKF_VerifyPIN", skf.verify);
    bind(lib, "SKF_CreateContainer", skf.create);
    bind(lib, "SKF_OpenContainer", skf.openContainer);
    bind(lib, "SKF_GenECCKeyPair", skf.gen);
    bind(lib, "SKF_ImportCertificate", skf.importCert);
    bind(lib, "SKF_ECCSignData", skf.sign);
    ULONG retry = 0;
    ECCPUBLICKEYBLOB pub{};
    // Connect, open the application, verify the PIN, create container c1 and generate an SM2 key,
    // in order; the first nonzero return throws. This session stays open for
    // BM_SkfSessionSign1KiB.
    if (skf.connect(const_cast<char*>(kToken), &dev) || skf.openApp(dev, const_cast<char*>("SIGVALE"), &app) ||
        skf.verify(app, USER_TYPE, const_cast<char*>(kPin), &retry) ||
        skf.create(app, const_cast<char*>("c1"), &container) || skf.gen(container, SGD_SM2_1, &pub))
      throw std::runtime_error("token set-up failed");
    // The coordinate fields are wider than 32 bytes; the code copies the last 32 of each after the
    // 0x04 prefix already in point[0], giving a 65-byte uncompressed point.
    std::memcpy(point + 1, pub.XCoordinate + 32, 32);
    std::memcpy(point + 33, pub.YCoordinate + 32, 32);
    std::string der = certFor(point);
    // The certificate is imported into c1 with the flag set to true; a nonzero return throws.
    if (skf.importCert(container, BOOL{1}, reinterpret_cast<BYTE*>(der.data()), static_cast<ULONG>(der.size())))
      throw std::runtime_error("certificate not stored");
    // Static, so the library object lives as long as the program, since core points into it.
    static sigvale::platform::DynamicLibrary edition(std::string(SIGVALE_BIN_DIR) + "/token/lumsigvalecore.so");
    core = edition.function<U8Fn>("hdlReqU8");
    // Logging in once here means later signdata calls ask for no PIN; a response without "ret":0
    // throws.
    if (!core || call("/dirirude/login", std::string("{\"pwd\":\"") + kPin + "\"}").find("\"ret\":0") ==
                     std::string::npos)
      throw std::runtime_error("token edition login failed");
  }

  std::string call(const std::string& route, const std::string& params) const {
    Buf req{const_cast<char*>(params.c_str()), static_cast<uint32_t>(params.size())};
    Buf resp{nullptr, 0};
    // A nonzero return yields an empty string, which contains no "ret":0 and so counts as a
    // failure to every caller; otherwise the response is copied and its buffer freed.
    if (core(route.c_str(), &req, &resp, hostAlloc) != 0) return {};
    std::string out(static_cast<char*>(resp.p), resp.l);
    std::free(resp.p);
    return out;
  }

  // e = SM3(Z || data) on the host, the signature by the token.
  bool signBare(HCONTAINER c) const {
    sigvale::SM2PublicKey key;
    sigvale::BinData z;
    // Z comes from the public point with the default identity; a failure in either step returns
    // false.
    if (key.init(sigvale::BinData(point, 65)) || key.getDefaultZ(z)) return false;
    sigvale::sm::Sm3 sm3;
    sm3.update(z.buf(), z.len());
    sm3.update(data.data(), data.size());
    uint8_t e[32];
    sm3.final(e);
    ECCSIGNATUREBLOB sig{};
    // The token signs the 32-byte e; success means SAR_OK, and the signature itself is discarded.
    return skf.sign(c, e, 32, &sig) == SAR_OK;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_TokenSigndata1KiB(benchmark::State& state) {
  World& w = world();
  // The request is built once, outside the loop: 1 KiB becomes 1368 base64 characters, and certid
  // "1234" is the hex of the certificate's serial 0x1234.
  const std::string params = "{\"certid\":\"1234\",\"plain\":\"" + sigvale::b64Encode(w.data.data(), w.data.size()) + "\"}";
  for (auto _ : state) {
    const std::string answer = w.call("/dirirude/signdata", params);
    // The full answer text becomes the error message, so a failing route shows what it returned.
    if (answer.find("\"ret\":0") == std::string::npos) state.SkipWithError(answer.c_str());
  }
}
BENCHMARK(BM_TokenSigndata1KiB)->Unit(benchmark::kMicrosecond);

void BM_SkfOneShotSign1KiB(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    DEVHANDLE dev = nullptr;
    HAPPLICATION app = nullptr;
    HCONTAINER c = nullptr;
    ULONG retry = 0;
    // The chain stops at the first failing step; signBare runs only after the container has been
    // opened.
    bool ok = w.skf.connect(const_cast<char*>(kToken), &dev) == SAR_OK &&
              w.skf.openApp(dev, const_cast<char*>("SIGVALE"), &app) == SAR_OK &&
              w.skf.verify(app, USER_TYPE, const_cast<char*>(kPin), &retry) == SAR_OK &&
              w.skf.openContainer(app, const_cast<char*>("c1"), &c) == SAR_OK && w.signBare(c);
    // The device is disconnected whenever a connection was made, even if a later step failed.
    if (dev) w.skf.disconnect(dev);
    if (!ok) state.SkipWithError("one-shot SKF signature failed");
  }
}
BENCHMARK(BM_SkfOneShotSign1KiB)->Unit(benchmark::kMicrosecond);

void BM_SkfSessionSign1KiB(benchmark::State& state) {
  World& w = world();
  // Reuses the container opened and logged in during set-up, so only Z, the hash and the token's
  // signature are timed.
  for (auto _ : state)
    if (!w.signBare(w.container)) state.SkipWithError("SKF signature failed");
}
BENCHMARK(BM_SkfSessionSign1KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
