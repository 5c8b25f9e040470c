// Signed-message verification and CRL rendering against OpenSSL 3 on the same bytes, made once
// in-process with OpenSSL: an RSA-2048 self-signed certificate, an attached message with signed
// attributes over 1 KiB, and a 10,000-entry CRL.
#include <benchmark/benchmark.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>

#include "core/gateway/SmOids.h"
#include "core/pki/Crl.h"
#include "core/pki/Pkcs7.h"

namespace {

using sigvale::BinData;

// Both DER blobs are built once and shared by the four benchmarks below, so each side of a pair
// reads identical bytes.
struct Fixture {
  std::string message;  // DER signed data
  std::string crl;      // DER CRL
};

// Aborts when encoding fails, because the benchmarks would otherwise time empty input.
template <class T, class I2d>
std::string der(const T* obj, I2d i2d) {
  unsigned char* p = nullptr;
  const int n = i2d(obj, &p);
  if (n <= 0) std::abort();
  std::string out(reinterpret_cast<char*>(p), size_t(n));
  OPENSSL_free(p);
  return out;
}

// A single RSA key signs the certificate, the message and the CRL, and the certificate's subject
// name also serves as the CRL issuer.
Fixture make() {
  sigvale::addSmOids();
  Fixture f;
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x1001);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());

  // SHA-1 signer: the digest the library checks RSA signatures with.
  const std::string content(1024, 'c');
  BIO* in = BIO_new_mem_buf(content.data(), int(content.size()));
  // PKCS7_PARTIAL holds off signing until the SHA-1 signer is added. PKCS7_final then reads the
  // content from `in` and signs, and PKCS7_BINARY passes the bytes through without text
  // conversion. With no detach flag the content stays attached.
  PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, in, PKCS7_PARTIAL | PKCS7_BINARY);
  PKCS7_sign_add_signer(p7, cert, key, EVP_sha1(), 0);
  PKCS7_final(p7, in, PKCS7_BINARY);
  f.message = der(p7, i2d_PKCS7);
  PKCS7_free(p7);
  BIO_free(in);

  X509_CRL* crl = X509_CRL_new();
  // CRL versions count from zero, so 1 marks a v2 CRL.
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, name);
  ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, now);
  for (long i = 0; i < 10000; ++i) {
    X509_REVOKED* r = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    // Serials step by 7919 from 0x100000: entry 0 gets 1048576, entry 1 gets 1056495 and entry
    // 9999 gets 80230657, all of them distinct.
    ASN1_INTEGER_set(serial, 0x100000 + i * 7919);
    X509_REVOKED_set_serialNumber(r, serial);
    X509_REVOKED_set_revocationDate(r, now);
    // add0 hands r to the CRL. The serial is freed right after, since set_serialNumber keeps its
    // own copy.
    X509_CRL_add0_revoked(crl, r);
    ASN1_INTEGER_free(serial);
  }
  // Sorting has to come before signing, because reordering the entries after X509_CRL_sign would
  // leave the signature over a different encoding.
  X509_CRL_sort(crl);
  X509_CRL_sign(crl, key, EVP_sha256());
  f.crl = der(crl, i2d_X509_CRL);
  X509_CRL_free(crl);
  ASN1_TIME_free(now);
  X509_free(cert);
  EVP_PKEY_free(key);
  return f;
}

const Fixture& fixture() {
  // Built on first use, before any timed loop starts, so key generation and the 10,000 entries
  // stay out of every measurement.
  static const Fixture f = make();
  return f;
}

void VerifyOurs(benchmark::State& st) {
  // The bytes are copied once outside the loop. Each iteration parses and verifies from scratch,
  // matching the d2i-plus-verify work of the OpenSSL side.
  const BinData bytes(fixture().message);
  for (auto _ : st) {
    sigvale::Pkcs7 p7;
    int index = -1;
    if (p7.init(bytes) != 0 || p7.verify(index) != 0) st.SkipWithError("not verified");
  }
}

void VerifyOpenssl(benchmark::State& st) {
  const std::string& msg = fixture().message;
  for (auto _ : st) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(msg.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, long(msg.size()));
    BIO* out = BIO_new(BIO_s_null());
    // Signature only, no chain building: the same work as ours.
    if (p7 == nullptr || PKCS7_verify(p7, nullptr, nullptr, nullptr, out, PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
      st.SkipWithError("not verified");
    }
    BIO_free(out);
    PKCS7_free(p7);
  }
}

void CrlOurs(benchmark::State& st) {
  const BinData bytes(fixture().crl);
  for (auto _ : st) {
    sigvale::Crl crl;
    if (crl.init(bytes) != 0) st.SkipWithError("not a CRL");
    sigvale::JsonBuffer buf;
    sigvale::JsonWriter w(buf);
    // The timed work is parsing plus rendering every entry into the JSON buffer.
    sigvale::writeCrlInfo(w, crl, true, false);
    benchmark::DoNotOptimize(buf.GetSize());
  }
}

void CrlOpenssl(benchmark::State& st) {
  const std::string& der = fixture().crl;
  for (auto _ : st) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, long(der.size()));
    // On a parse failure revoked stays null, and sk_X509_REVOKED_num of null is -1, so the walk is
    // skipped.
    STACK_OF(X509_REVOKED)* revoked = crl ? X509_CRL_get_REVOKED(crl) : nullptr;
    long sum = 0;
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
      const X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
      // Only the field lengths are read, with no text rendering, and summing them keeps the walk
      // from being optimised away.
      sum += ASN1_STRING_length(X509_REVOKED_get0_serialNumber(r));
      sum += ASN1_STRING_length(X509_REVOKED_get0_revocationDate(r));
    }
    benchmark::DoNotOptimize(sum);
    X509_CRL_free(crl);
  }
}

}  // namespace

// These names must match the BenchPairs entries exactly, or the ratio table skips the pair.
BENCHMARK(VerifyOurs)->Name("BM_Pkcs7VerifyRsa1KiB_Ours");
BENCHMARK(VerifyOpenssl)->Name("BM_Pkcs7VerifyRsa1KiB_OpenSsl");
BENCHMARK(CrlOurs)->Name("BM_Crl10k_Render_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CrlOpenssl)->Name("BM_Crl10k_Walk_OpenSsl")->Unit(benchmark::kMillisecond);
