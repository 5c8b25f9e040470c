// Certificate store listing and lookup by key-provider property, against OpenSSL only parsing
// the same DER certificates. Both scale with the store size; the ratio is the store's overhead.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/certstore/CertStore.h"
#include "platform/registry/Registry.h"

namespace {

using namespace sigvale::platform;
using Der = std::vector<uint8_t>;

// One signing key, many certificates (serial and name differ): quick to make in bulk.
std::vector<Der> makeCertificates(int n) {
  // One P-256 key signs every certificate, so generating n certificates costs one key generation.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::vector<Der> out;
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
    // Version value 2 is X.509 v3; serials run from 1 to n.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), i + 1);
    X509_NAME* name = X509_get_subject_name(x.get());
    const std::string cn = "bench user " + std::to_string(i);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Sigvale Bench"), -1, -1, 0);
    // Issuer equals subject, so each certificate is self-issued; validity is 86400 × 365 seconds,
    // one year from now.
    X509_set_issuer_name(x.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400L * 365);
    X509_set_pubkey(x.get(), key.get());
    X509_sign(x.get(), key.get(), EVP_sha256());
    // The first i2d_X509 call only measures the length; the second writes into the buffer through
    // a pointer copy, which it advances.
    Der der(static_cast<size_t>(i2d_X509(x.get(), nullptr)));
    unsigned char* p = der.data();
    i2d_X509(x.get(), &p);
    out.push_back(std::move(der));
  }
  return out;
}

std::u16string containerOf(int i) {
  std::u16string s = u"container-";
  // Widens the ASCII digits one by one: 42 gives u"container-42".
  for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
  return s;
}

struct Fixture {
  std::string root;
  std::u16string storeName;
  std::vector<Der> certs;
};

// A profile with one store of n certificates, each linked to a container; made once per size.
const Fixture& fixture(int n) {
  // Fixtures are cached by store size, so each size is built once for all three benchmarks.
  static std::map<int, Fixture> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Fixture f;
  char tmpl[] = "/tmp/sigvale-bench-XXXXXX";
  f.root = mkdtemp(tmpl);
  setenv("SIGVALE_HOME", f.root.c_str(), 1);
  // Databases are closed after SIGVALE_HOME changes and before the store is opened, so the store
  // is made under the new root.
  registryCloseDatabases();
  // The store name carries a digit from the number of fixtures already made: the first is
  // "Bench0", the second "Bench1".
  f.storeName = u"Bench" + std::u16string(1, static_cast<char16_t>(u'0' + made.size()));
  f.certs = makeCertificates(n);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, f.storeName.c_str());
  std::u16string provider = u"Microsoft Enhanced Cryptographic Provider v1.0";
  for (int i = 0; i < n; ++i) {
    PCCERT_CONTEXT c = CertCreateCertificateContext(X509_ASN_ENCODING, f.certs[static_cast<size_t>(i)].data(),
                                                    static_cast<DWORD>(f.certs[static_cast<size_t>(i)].size()));
    std::u16string container = containerOf(i);
    // Each certificate links to its own container name with the same provider name; the strings
    // must outlive the property call.
    CRYPT_KEY_PROV_INFO info{container.data(), provider.data(), 1, 0, 0, nullptr, 2};
    CertSetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
    CertAddCertificateContextToStore(store, c, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // Our context is released after being added; the store keeps its own.
    CertFreeCertificateContext(c);
  }
  CertCloseStore(store, 0);
  return made.emplace(n, std::move(f)).first->second;
}

// Lists the store and reads every key-provider property; returns how many carried one.
int listStore(const Fixture& f, const std::u16string* wanted) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, f.storeName.c_str());
  int withKey = 0;
  // The property comes back as a CRYPT_KEY_PROV_INFO whose string pointers point into this same
  // buffer, hence the alignment for the cast below.
  alignas(8) BYTE buf[1024];
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c; c = CertEnumCertificatesInStore(store, c)) {
    // cb is reset each time because the call overwrites it with the size returned; a missing
    // property, or one over 1024 bytes, is skipped and not counted.
    DWORD cb = sizeof buf;
    if (!CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buf, &cb)) continue;
    ++withKey;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buf);
    if (wanted && *wanted == info->pwszContainerName) {
      // The enumeration releases the previous context on each call and returns null at the end, so
      // only an early break needs this explicit free.
      CertFreeCertificateContext(c);
      break;
    }
  }
  CertCloseStore(store, 0);
  return withKey;
}

void BM_StoreList(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  // SIGVALE_HOME is set again because building another size's fixture may have pointed it at a
  // different root.
  setenv("SIGVALE_HOME", f.root.c_str(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(listStore(f, nullptr));
  // Items are iterations times store size: 3 iterations over 10000 certificates count 30000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finding the certificate of a container: a walk over the key-provider properties (the last
// certificate of the store is the one sought, so the whole store is read).
void BM_StoreFindByKeyProv(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  setenv("SIGVALE_HOME", f.root.c_str(), 1);
  // No container made by containerOf has this name, so the loop never breaks and every
  // certificate's property is read.
  const std::u16string wanted = u"no such container";
  for (auto _ : state) benchmark::DoNotOptimize(listStore(f, &wanted));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslParse(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Only DER parsing, no store: the baseline the store's listing is set against.
    for (const Der& der : f.certs) {
      const unsigned char* p = der.data();
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
      benchmark::DoNotOptimize(x);
      X509_free(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each benchmark runs at 1000 and 10000 certificates, with times in milliseconds.
BENCHMARK(BM_StoreList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFindByKeyProv)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
