// sigvale store list|import|export|delete
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "cli/AdminArgs.h"
#include "cli/AdminCommands.h"
#include "platform/certstore/CertStore.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/text/Utf.h"

namespace sigvale::cli {

namespace {

using namespace sigvale::platform;
using rapidjson::Value;

// Deleter for StorePtr; unique_ptr calls it only for a non-null handle, so a failed open needs no
// close.
struct StoreCloser {
  void operator()(CertStoreHandle* s) const { CertCloseStore(s, 0); }
};
using StorePtr = std::unique_ptr<CertStoreHandle, StoreCloser>;

// Opens a system store by name, in the current-user location or in the local-machine one when
// machine is set, and read-only unless writable. The result is empty when the open fails, and
// callers then read GetLastError for the reason.
StorePtr openStore(const std::string& name, bool writable, bool machine) {
  const DWORD location = machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER;
  const std::u16string wide = text::toU16(name);
  return StorePtr(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | (writable ? 0 : CERT_STORE_READONLY_FLAG),
                                wide.c_str()));
}

// Reads the SHA-1 hash property, 20 bytes, into a fixed buffer and renders it as hexadecimal;
// gives an empty string when the property cannot be read.
std::string thumbprintOf(PCCERT_CONTEXT c) {
  BYTE t[20];
  DWORD n = sizeof t;
  return CertGetCertificateContextProperty(c, CERT_SHA1_HASH_PROP_ID, t, &n) ? hex(t, n) : std::string();
}

// Parses the encoded certificate with OpenSSL to print the subject in RFC 2253 form; gives an
// empty string when the DER does not parse.
std::string subjectOf(PCCERT_CONTEXT c) {
  const unsigned char* p = c->pbCertEncoded;
  std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, c->cbCertEncoded), X509_free);
  if (!x) return "";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // Clearing ASN1_STRFLGS_ESC_MSB keeps bytes with the high bit set as they are instead of
  // escaping them, so non-ASCII names stay readable UTF-8.
  X509_NAME_print_ex(bio.get(), X509_get_subject_name(x.get()), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// Builds the JSON entry for one certificate. Thumbprint and subject are always present; provider,
// providerType, container and keySpec appear only when the certificate carries a key link.
Value describe(PCCERT_CONTEXT c, rapidjson::Document::AllocatorType& a) {
  Value item(rapidjson::kObjectType);
  item.AddMember("thumbprint", Value(thumbprintOf(c).c_str(), a), a);
  item.AddMember("subject", Value(subjectOf(c).c_str(), a), a);
  DWORD cb = 0;
  // The first call, with a null buffer, only asks for the size of the key-link property; a
  // certificate without one skips the key fields.
  if (CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &cb)) {
    // The buffer is made of 8-byte words so the CRYPT_KEY_PROV_INFO read from it is aligned. The
    // byte count rounds up: cb 61 gives 8 words, 64 bytes.
    std::vector<uint64_t> buf((cb + 7) / 8);
    if (CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buf.data(), &cb)) {
      const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buf.data());
      item.AddMember("provider", Value(text::toU8(info->pwszProvName).c_str(), a), a);
      item.AddMember("providerType", info->dwProvType, a);
      item.AddMember("container", Value(text::toU8(info->pwszContainerName).c_str(), a), a);
      item.AddMember("keySpec", info->dwKeySpec, a);
    }
  }
  return item;
}

// DER or PEM certificate from a file.
bool readCertificate(const std::string& path, std::vector<uint8_t>& der) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Any "-----BEGIN" marker in the file means PEM; the first certificate block is decoded and
  // re-encoded as DER. Anything else is taken as DER unchecked, and importCert's
  // CertCreateCertificateContext then rejects it, an empty file included.
  if (bytes.find("-----BEGIN") != std::string::npos) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> x(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    if (!x) return false;
    // The first i2d_X509 call, with a null output, gives the encoded length; the second writes
    // into der and advances p.
    der.resize(static_cast<size_t>(i2d_X509(x.get(), nullptr)));
    unsigned char* p = der.data();
    i2d_X509(x.get(), &p);
    return true;
  }
  der.assign(bytes.begin(), bytes.end());
  return true;
}

// The store's certificate with this thumbprint (hexadecimal, any case).
PCCERT_CONTEXT findByThumbprint(HCERTSTORE store, const std::string& thumbprint) {
  std::vector<uint8_t> t;
  std::string upper = thumbprint;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The thumbprint must decode to exactly 20 bytes, that is 40 hex digits; anything else returns
  // null without searching the store.
  if (!unhex(upper, t) || t.size() != 20) return nullptr;
  return CertFindCertificateByThumbprint(store, t.data());
}

// words[1] is the store name. The output is {"store": name, "certificates": [...]}.
int list(const AdminArgs& a) {
  StorePtr store = openStore(a.words[1], false, a.has("machine"));
  if (!store) return printFailure("cannot open store " + a.words[1], GetLastError(), a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  auto& al = d.GetAllocator();
  Value certs(rapidjson::kArrayType);
  // Passing the previous context lets the enumeration release it. The loop ends when null comes
  // back, so no context is left to free.
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store.get(), nullptr); c;
       c = CertEnumCertificatesInStore(store.get(), c)) {
    certs.PushBack(describe(c, al), al);
  }
  d.AddMember("store", Value(a.words[1].c_str(), al), al);
  d.AddMember("certificates", certs, al);
  return printResult(d, a.json);
}

// Order matters here. The file is read and parsed and the options are checked before the store is
// opened for writing, so a bad file or a bad key link changes nothing in the store.
int importCert(const AdminArgs& a) {
  if (a.words.size() < 3) return usageError("store import STORE FILE");
  std::vector<uint8_t> der;
  if (!readCertificate(a.words[2], der)) return printFailure("cannot read a certificate from " + a.words[2], 0, a.json);
  PCCERT_CONTEXT c = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (!c) return printFailure("not a certificate: " + a.words[2], GetLastError(), a.json);
  std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)> owned(c, CertFreeCertificateContext);
  // --provider alone is refused, because without --container no key link is set and the provider
  // name would go unused.
  if (a.option("container").empty() && !a.option("provider").empty()) {
    return usageError("--provider names the key's provider and needs --container");
  }
  if (!a.option("container").empty()) {
    const std::string providerName = a.option("provider", "Microsoft Enhanced Cryptographic Provider v1.0");
    std::u16string container = text::toU16(a.option("container"));
    std::u16string provider = text::toU16(providerName);
    uint32_t type = 0, keySpec = 0;
    // keySpec defaults to 2, the CryptoAPI AT_SIGNATURE value.
    if (!a.number("keyspec", 2, keySpec)) return usageError("--type and --keyspec take numbers");
    const uint32_t found = providerType(providerName, a, type);
    if (found == ERROR_INVALID_PARAMETER) return usageError("--type and --keyspec take numbers");
    if (found != ERROR_SUCCESS) return printFailure("no provider named \"" + providerName + "\"", found, a.json);
    // A key link to a container that is not there would send every later signature nowhere.
    HCRYPTPROV keys = 0;
    // Opening the container silently is only a presence check; the handle is released right after.
    if (!CryptAcquireContextW(&keys, container.c_str(), provider.c_str(), type, CRYPT_SILENT)) {
      return printFailure("no container \"" + a.option("container") + "\" in provider \"" + providerName + "\"",
                          GetLastError(), a.json);
    }
    CryptReleaseContext(keys, 0);
    // The strings container and provider outlive this call, which is all
    // CertSetCertificateContextProperty needs of the pointers in info.
    CRYPT_KEY_PROV_INFO info{container.data(), provider.data(), type, 0, 0, nullptr, keySpec};
    if (!CertSetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, 0, &info)) {
      return printFailure("cannot set the key link", GetLastError(), a.json);
    }
  }
  StorePtr store = openStore(a.words[1], true, a.has("machine"));
  if (!store) return printFailure("cannot open store " + a.words[1], GetLastError(), a.json);
  // --keep keeps an existing copy of the same certificate; without it the imported copy replaces
  // the existing one, key link included.
  const DWORD disposition = a.has("keep") ? CERT_STORE_ADD_USE_EXISTING : CERT_STORE_ADD_REPLACE_EXISTING;
  PCCERT_CONTEXT stored = nullptr;
  if (!CertAddCertificateContextToStore(store.get(), c, disposition, &stored)) {
    return printFailure("cannot add the certificate", GetLastError(), a.json);
  }
  rapidjson::Document d(rapidjson::kObjectType);
  // stored is the store's own context for the certificate, so the output reflects what the store
  // holds; it is freed once described.
  d.AddMember("imported", describe(stored, d.GetAllocator()), d.GetAllocator());
  CertFreeCertificateContext(stored);
  return printResult(d, a.json);
}

// The words are store, thumbprint and output file. DER is written unless --pem asks for a PEM
// block.
int exportCert(const AdminArgs& a) {
  if (a.words.size() < 4) return usageError("store export STORE THUMBPRINT FILE [--pem]");
  StorePtr store = openStore(a.words[1], false, a.has("machine"));
  PCCERT_CONTEXT c = store ? findByThumbprint(store.get(), a.words[2]) : nullptr;
  if (!c) return printFailure("no certificate " + a.words[2] + " in " + a.words[1], GetLastError(), a.json);
  // The encoded bytes are copied out before the context is freed.
  std::string out(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
  CertFreeCertificateContext(c);
  if (a.has("pem")) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio(bio.get(), "CERTIFICATE", "", reinterpret_cast<const unsigned char*>(out.data()),
                  static_cast<long>(out.size()));
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    out.assign(data, static_cast<size_t>(n));
  }
  std::ofstream f(a.words[3], std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Checking the stream after the write catches both a file that would not open and a failed
  // write.
  if (!f) return printFailure("cannot write " + a.words[3], 0, a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("exported", Value(a.words[3].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

// With --with-key, the key container named by the certificate's key link is deleted first. If that
// fails, the certificate stays in the store untouched.
int deleteCert(const AdminArgs& a) {
  if (a.words.size() < 3) return usageError("store delete STORE THUMBPRINT [--with-key]");
  StorePtr store = openStore(a.words[1], true, a.has("machine"));
  PCCERT_CONTEXT c = store ? findByThumbprint(store.get(), a.words[2]) : nullptr;
  if (!c) return printFailure("no certificate " + a.words[2] + " in " + a.words[1], GetLastError(), a.json);
  if (a.has("with-key")) {
    DWORD cb = 0;
    if (!CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &cb)) {
      CertFreeCertificateContext(c);
      return printFailure("the certificate has no key link", GetLastError(), a.json);
    }
    std::vector<uint64_t> buf((cb + 7) / 8);
    CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buf.data(), &cb);
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buf.data());
    HCRYPTPROV none = 0;
    if (!CryptAcquireContextW(&none, info->pwszContainerName, info->pwszProvName, info->dwProvType, CRYPT_DELETEKEYSET)) {
      CertFreeCertificateContext(c);
      return printFailure("cannot delete the key container", GetLastError(), a.json);
    }
  }
  // CertDeleteCertificateFromStore releases c whether or not it succeeds, so no free follows.
  if (!CertDeleteCertificateFromStore(c)) return printFailure("cannot delete the certificate", GetLastError(), a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("deleted", Value(a.words[2].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

}  // namespace

int runStore(const std::vector<std::string>& args) {
  // The four listed options take values. words[0] is the verb and words[1] the store, so every
  // verb needs at least two words.
  const AdminArgs a = AdminArgs::parse(args, {"provider", "container", "type", "keyspec"});
  if (a.words.size() < 2) return usageError("store list|import|export|delete STORE ...");
  const std::string& verb = a.words[0];
  if (verb == "list") return list(a);
  if (verb == "import") return importCert(a);
  if (verb == "export") return exportCert(a);
  if (verb == "delete") return deleteCert(a);
  return usageError("unknown store command '" + verb + "'");
}

}  // namespace sigvale::cli
