// The legacy server's payload routes through its dispatch: "/Sign/sign" with an SM2 key in the
// software provider over 1 KiB (peer: the standard edition's "/win/sign/signRaw" with the same key
// type and data, BM_WinSignRawSm2 in CspRouteBench.cpp), and "/Verify/verify" of an RSA-2048
// PKCS#7 message made by OpenSSL (peer: PKCS7_verify of the same bytes, signature only).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "legacy/dispatch/HandleReq.h"
#include "platform/certstore/CertStore.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace {

using namespace sigvale::platform;
using KeyOwned = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Owned = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr char16_t kSm2Provider[] = u"Sigvale SM2 Software Cryptographic Provider v1.0";

template <class T, class I2d>
std::string der(T* obj, I2d i2d) {
  unsigned char* p = nullptr;
  const int n = i2d(obj, &p);
  std::string out(n > 0 ? reinterpret_cast<char*>(p) : "", n > 0 ? size_t(n) : 0);
  OPENSSL_free(p);
  return out;
}

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()))));
  return out;
}

// A self-issued certificate for key (the routes do not check it).
X509Owned selfIssued(EVP_PKEY* key, const EVP_MD* md) {
  X509Owned x(X509_new(), X509_free);
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 0x5150);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("legacy bench"), -1, -1,
                             0);
  X509_set_issuer_name(x.get(), name);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
  X509_set_pubkey(x.get(), key);
  X509_sign(x.get(), key, md);
  return x;
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The key into a new container of the software SM2 provider, as an exchange key.
bool importSm2(EVP_PKEY* key, const std::u16string& container) {
  uint8_t pub[65];
  size_t pubLen = 0;
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_octet_string_param(key, "pub", pub, sizeof pub, &pubLen) != 1 || pubLen != 65 ||
      EVP_PKEY_get_bn_param(key, "priv", &d) != 1)
    return false;
  uint8_t dBytes[32];
  BN_bn2binpad(d, dBytes, 32);
  BN_clear_free(d);
  std::vector<uint8_t> blob = {PRIVATEKEYBLOB, CUR_BLOB_VERSION, 0, 0};
  for (uint32_t v : {uint32_t(CALG_SM2_KEYX), uint32_t(CALG_SM2_KEYX), 256u}) putLe32(blob, v);
  blob.insert(blob.end(), pub + 1, pub + 65);
  putLe32(blob, CALG_SM2_KEYX);
  putLe32(blob, 256);
  blob.insert(blob.end(), dBytes, dBytes + 32);
  HCRYPTPROV prov = 0;
  HCRYPTKEY k = 0;
  const bool ok = CryptAcquireContextW(&prov, container.c_str(), kSm2Provider, 1, CRYPT_NEWKEYSET) &&
                  CryptImportKey(prov, blob.data(), DWORD(blob.size()), 0, 0, &k);
  if (k != 0) CryptDestroyKey(k);
  if (prov != 0) CryptReleaseContext(prov, 0);
  return ok;
}

// The certificate into "My", linked to the container.
bool installInMy(const std::string& certDer, const std::u16string& container) {
  HCERTSTORE s = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, u"My");
  PCCERT_CONTEXT ctx = nullptr;
  if (s == nullptr) return false;
  std::u16string c = container, p = kSm2Provider;
  CRYPT_KEY_PROV_INFO info{c.data(), p.data(), 1, 0, 0, nullptr, AT_KEYEXCHANGE};
  const bool ok = CertAddEncodedCertificateToStore(s, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(certDer.data()),
                                                   DWORD(certDer.size()), CERT_STORE_ADD_REPLACE_EXISTING, &ctx) &&
                  CertSetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
  if (ctx != nullptr) CertFreeCertificateContext(ctx);
  CertCloseStore(s, 0);
  return ok;
}

// The profile the sign benchmark's key and certificate live in; other benchmarks switch profiles.
const std::string& signProfile() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/sigvale-legacy-bench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

void useSignProfile() {
  setenv("SIGVALE_HOME", signProfile().c_str(), 1);
  registryCloseDatabases();
}

// The request of "/Sign/sign": plain SM3 signature of 1 KiB text with the key of a certificate in "My".
std::u16string signParams() {
  useSignProfile();
  KeyOwned key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"), EVP_PKEY_free);
  if (!key || !importSm2(key.get(), u"legacy-bench-sm2")) return {};
  const X509Owned cert = selfIssued(key.get(), EVP_sm3());
  const std::string certDer = der(cert.get(), i2d_X509);
  if (!installInMy(certDer, u"legacy-bench-sm2")) return {};
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(certDer.data(), certDer.size(), md, &n, EVP_sha256(), nullptr);
  std::string id;
  for (unsigned int i = 0; i < n; ++i) {
    static const char kHex[] = "0123456789ABCDEF";
    id += kHex[md[i] >> 4];
    id += kHex[md[i] & 0xF];
  }
  return sigvale::text::toU16(R"({"certStore":["My"],"certIDArr":[")" + id +
                              R"("],"hash":33,"bSignHash":false,"bSignP7":false,"bAttr":false,"bIncCtx":false,)"
                              R"("bIncCert":false,"inType":524289,"inParam":")" +
                              std::string(1024, 'Z') + R"(","outType":131073,"outParam":""})");
}

// Calls the route over and over; every answer must hold `expected`.
void callRoute(benchmark::State& state, std::u16string_view route, const std::u16string& params,
               std::u16string_view expected) {
  if (params.empty()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    const sigvale::legacy::ReqOutcome r = sigvale::legacy::handleReq(route, params);
    if (r.status != sigvale::legacy::ReqStatus::Answered || r.answer.find(expected) == std::u16string::npos)
      state.SkipWithError("request failed");
    benchmark::DoNotOptimize(r.answer.data());
  }
}

void BM_LegacySignSm2(benchmark::State& state) {
  static const std::u16string params = signParams();
  useSignProfile();
  callRoute(state, u"/Sign/sign", params, u"\"retCode\":0");
}

// An attached RSA-2048 signedData over 1 KiB with signed attributes and the signer certificate,
// SHA-1 (the digest the legacy checks know besides SM3).
const std::string& rsaMessage() {
  static const std::string message = [] {
    KeyOwned key(EVP_RSA_gen(2048), EVP_PKEY_free);
    const X509Owned cert = selfIssued(key.get(), EVP_sha256());
    const std::string content(1024, 'c');
    BIO* in = BIO_new_mem_buf(content.data(), int(content.size()));
    PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, in, PKCS7_PARTIAL | PKCS7_BINARY);
    PKCS7_sign_add_signer(p7, cert.get(), key.get(), EVP_sha1(), 0);
    PKCS7_final(p7, in, PKCS7_BINARY);
    std::string out = der(p7, i2d_PKCS7);
    PKCS7_free(p7);
    BIO_free(in);
    return out;
  }();
  return message;
}

void BM_LegacyVerifyPkcs7Rsa2048(benchmark::State& state) {
  static const std::u16string params = sigvale::text::toU16(
      R"({"isHashSign":false,"isPkcs7":true,"hash":0,"verifyOption":17,"b64Cert":"","signInType":131073,)"
      R"("signInParam":")" +
      base64(rsaMessage()) + R"(","plainInType":1,"plainInParam":""})");
  callRoute(state, u"/Verify/verify", params, u"\"verifyResult\":true");
}

void BM_OpenSslPkcs7VerifyRsa2048(benchmark::State& state) {
  const std::string& msg = rsaMessage();
  for (auto _ : state) {
    const auto* p = reinterpret_cast<const unsigned char*>(msg.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, long(msg.size()));
    BIO* out = BIO_new(BIO_s_null());
    // Signature only, no chain building: the work the route does.
    if (p7 == nullptr || PKCS7_verify(p7, nullptr, nullptr, nullptr, out, PKCS7_NOVERIFY | PKCS7_BINARY) != 1)
      state.SkipWithError("not verified");
    BIO_free(out);
    PKCS7_free(p7);
  }
}

}  // namespace

BENCHMARK(BM_LegacySignSm2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyVerifyPkcs7Rsa2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslPkcs7VerifyRsa2048)->Unit(benchmark::kMicrosecond);
