// The CSP routes end to end through hdlReqU8: "/win/sign/signRaw" with an SM2 key of the software
// provider (peer: OpenSSL's SM2 signing of the same 1 KiB, BM_OpenSslSignSm2 in CspBench.cpp), and
// "/win/certStore/listCerts" over a store of 1,000 linked certificates (peer: OpenSSL parsing the
// same number of certificates, BM_OpenSslParse in StoreBench.cpp), reported per certificate too.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/CoreExports.h"
#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CertStore.h"
#include "core/pki/CsrBuilder.h"
#include "core/gateway/Base64.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"

namespace {

using sigvale::bench::Buf;
using sigvale::bench::hostAlloc;
using sigvale::bench::U8Fn;
using X509Owned = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyOwned = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

U8Fn coreEntry() {
  static sigvale::platform::DynamicLibrary lib(std::string(SIGVALE_BIN_DIR) + "/lumsigvalecore.so");
  return lib.function<U8Fn>("hdlReqU8");
}

void useFreshProfile() {
  char tmpl[] = "/tmp/sigvale-csp-route-bench-XXXXXX";
  setenv("SIGVALE_HOME", mkdtemp(tmpl), 1);
  sigvale::platform::registryCloseDatabases();
}

// A certificate for `pub`, issued by a throwaway P-256 key (the routes never check its signature).
X509Owned certFor(EVP_PKEY* pub, EVP_PKEY* issuer, int serial) {
  X509Owned x(X509_new(), X509_free);
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
  X509_NAME* name = X509_get_subject_name(x.get());
  const std::string cn = "bench " + std::to_string(serial);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400L * 365);
  X509_set_pubkey(x.get(), pub);
  X509_sign(x.get(), issuer, EVP_sha256());
  return x;
}

sigvale::Cert toCert(X509* x) {
  unsigned char* der = nullptr;
  const int len = i2d_X509(x, &der);
  sigvale::Cert c;
  c.init(der, static_cast<size_t>(len));
  OPENSSL_free(der);
  return c;
}

// The request text of signRaw: a certificate in "My" linked to an SM2 container, 1 KiB of data.
std::string signRawParams() {
  useFreshProfile();
  sigvale::CSPPrivateKey key;
  if (key.genKey(u"Sigvale SM2 Software Cryptographic Provider v1.0", 1, u"bench-signraw", 17, 0, true) != 0) return {};
  sigvale::Csr csr;
  std::string csrB64;
  sigvale::BinData csrDer;
  if (sigvale::genCsr(u"CN=bench", &key, 0x21, csr) != 0 || csr.getB64(csrB64) != 0 ||
      !sigvale::b64Decode(csrB64, csrDer)) {
    return {};
  }
  const unsigned char* p = csrDer.buf();
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(d2i_X509_REQ(nullptr, &p, csrDer.len()), X509_REQ_free);
  KeyOwned pub(req ? X509_REQ_get_pubkey(req.get()) : nullptr, EVP_PKEY_free);
  KeyOwned issuer(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!pub || !issuer) return {};
  const sigvale::Cert cert = toCert(certFor(pub.get(), issuer.get(), 1).get());
  sigvale::CertStore my;
  my.init(u"My");
  if (my.importCertAndKeyInfo(cert, key.priKeyInfo()) != 0) return {};
  std::string certB64;
  cert.getB64(certB64);
  const std::string data(1024, 'Z');
  return R"({"certStoreName":"My","b64cert":")" + certB64 + R"(","hashAlg":33,"inType":524289,"inParam":")" + data +
         R"(","outType":131073,"outParam":"","plainIsHash":false})";
}

void callRoute(benchmark::State& state, const char* route, const std::string& params) {
  const U8Fn call = coreEntry();
  if (call == nullptr || params.empty()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    Buf req{const_cast<char*>(params.data()), static_cast<uint32_t>(params.size())};
    Buf resp{nullptr, 0};
    if (call(route, &req, &resp, hostAlloc) != 0 ||
        std::string_view(static_cast<const char*>(resp.p), resp.l).find("\"retCode\":0") == std::string_view::npos) {
      state.SkipWithError("request failed");
    }
    benchmark::DoNotOptimize(resp.p);
    std::free(resp.p);
  }
}

void BM_WinSignRawSm2(benchmark::State& state) {
  static const std::string params = signRawParams();
  callRoute(state, "/win/sign/signRaw", params);
}

// A store "My" of n certificates, each linked to a container.
std::string listParams(int n) {
  useFreshProfile();
  KeyOwned key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  sigvale::CertStore my;
  my.init(u"My");
  for (int i = 0; i < n; ++i) {
    const sigvale::PriKeyInfo at{u"Microsoft Enhanced Cryptographic Provider v1.0", 1, 1, u"", u"c" + std::u16string(1, u'0' + i % 10), true};
    if (my.importCertAndKeyInfo(toCert(certFor(key.get(), key.get(), i + 1).get()), at) != 0) return {};
  }
  return R"({"certStoreNames":["My"],"needB64":false})";
}

void BM_WinListCerts(benchmark::State& state) {
  static const std::string params = listParams(static_cast<int>(state.range(0)));
  callRoute(state, "/win/certStore/listCerts", params);
  // Seconds per listed certificate.
  state.counters["per_cert"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_WinSignRawSm2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WinListCerts)->Arg(1000)->Unit(benchmark::kMillisecond);
