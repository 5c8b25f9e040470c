#pragma once
// Owners for the OpenSSL objects of the certificate model: each frees with its matching function.
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "core/gateway/BinData.h"

namespace sigvale {

template <class T, void (*Free)(T*)>
struct OsslDeleter {
  void operator()(T* p) const { Free(p); }
};

template <class T, void (*Free)(T*)>
using OsslPtr = std::unique_ptr<T, OsslDeleter<T, Free>>;

using X509Ptr = OsslPtr<X509, X509_free>;
using X509NamePtr = OsslPtr<X509_NAME, X509_NAME_free>;
using BignumPtr = OsslPtr<BIGNUM, BN_free>;
using BitStringPtr = OsslPtr<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using DistPointsPtr = OsslPtr<CRL_DIST_POINTS, CRL_DIST_POINTS_free>;
using ExtKeyUsagePtr = OsslPtr<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>;

// Frees an OPENSSL_malloc block (i2d and BN_bn2hex results).
struct OsslBufFree {
  void operator()(void* p) const { OPENSSL_free(p); }
};
using OsslBuf = std::unique_ptr<unsigned char, OsslBufFree>;
using OsslStr = std::unique_ptr<char, OsslBufFree>;

// DER encoding of an OpenSSL object through its i2d function; false when it cannot be encoded.
template <class T, class I2d>
bool derOf(const T* obj, I2d i2d, BinData& out) {
  out.clear();
  unsigned char* der = nullptr;
  const int len = obj ? i2d(obj, &der) : 0;
  if (len <= 0) return false;
  OsslBuf owner(der);
  return out.assign(der, static_cast<uint32_t>(len));
}

}  // namespace sigvale
