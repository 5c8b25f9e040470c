/*
 * Decodes DER certificates through a small process-wide cache, so that repeated identical input
 * reuses one parsed X509. Each entry owns one OpenSSL reference, and each lookup hands out a new
 * one. Slots are overwritten in turn, oldest first, and overwriting a slot releases only the
 * cache's own reference.
 */
#include "core/pki/CertCache.h"

#include <array>
#include <mutex>
#include <string>

namespace sigvale {

namespace {

// A few entries suffice for the certificates a session works with; the oldest makes way.
constexpr size_t kEntries = 8;

struct Entry {
  std::string der;  // the input bytes, whole: equal input gives an equal parse
  X509* cert = nullptr;
};

class Cache {
 public:
  ~Cache() {
    for (Entry& e : entries_) X509_free(e.cert);
  }

  X509* find(const unsigned char* der, size_t len) {
    std::lock_guard<std::mutex> lock(mu_);
    for (Entry& e : entries_) {
      // Matches on the whole input, trailing bytes included, so inputs that differ only after the
      // certificate are cached apart.
      if (e.cert != nullptr && e.der.size() == len && e.der.compare(0, len, reinterpret_cast<const char*>(der), len) == 0) {
        X509_up_ref(e.cert);
        return e.cert;
      }
    }
    return nullptr;
  }

  void keep(const unsigned char* der, size_t len, X509* cert) {
    // The cache's reference is taken before locking; if it cannot be taken, the certificate is
    // returned uncached.
    if (X509_up_ref(cert) != 1) return;
    std::lock_guard<std::mutex> lock(mu_);
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    X509_free(e.cert);
    e.der.assign(reinterpret_cast<const char*>(der), len);
    e.cert = cert;
  }

 private:
  std::mutex mu_;
  std::array<Entry, kEntries> entries_;
  size_t next_ = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

X509* parseCertShared(const unsigned char* der, size_t len) {
  if (der == nullptr || len == 0 || len > 0x7FFFFFFF) return nullptr;
  if (X509* hit = cache().find(der, len)) return hit;
  const unsigned char* p = der;
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(len));
  if (cert != nullptr) cache().keep(der, len, cert);
  return cert;
}

}  // namespace sigvale
