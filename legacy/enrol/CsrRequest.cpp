/*
 * Creates a key pair in a freshly named provider container and builds a signed PKCS#10 request for
 * it with OpenSSL, doing the signing through the provider key. genKeyPair derives the size and
 * ALG_ID from keyAlg and keySpec, generates the key, then reopens the container through
 * CSPPrivateKey, and deletes the container if either step fails. buildCsr sets the subject,
 * version and public key info, re-encodes the to-be-signed part, signs it with signInfo and
 * installs the algorithm and signature with setSignature. RSA signatures are reversed into
 * big-endian order; SM2 signatures are redrawn until both halves fit strict DER.
 */
#include "legacy/enrol/CsrRequest.h"

#include <openssl/objects.h>

#include <algorithm>

#include "legacy/pki/Sm2Forms.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/text/Utf.h"
#include "platform/uuid/Uuid.h"

namespace sigvale::legacy {

using namespace sigvale::platform;

namespace {

constexpr char kRsaEncryption[] = "1.2.840.113549.1.1.1";
constexpr char kSha256WithRsa[] = "1.2.840.113549.1.1.11";
constexpr char kEcPublicKey[] = "1.2.840.10045.2.1";
constexpr char kSm2Curve[] = "1.2.156.10197.1.301";
constexpr char kSm3WithSm2[] = "1.2.156.10197.1.501";

// SM2 signatures are random; the fixed 70-byte form is also strict DER only when r and s have no
// high bit and no leading zero byte. Signing again until it is keeps the form the legacy peers
// read and lets every certification authority check the request.
constexpr int kSm2SignAttempts = 64;

// v points at the first byte of a 32-byte r or s. That byte must be nonzero and below 0x80, so
// 0x7F passes while 0x00 and 0x80 fail, and the integer then needs no added or dropped sign byte.
bool strictDerHalf(const uint8_t* v) { return v[0] != 0 && v[0] < 0x80; }

// SM2 keys get id-ecPublicKey with the curve OID as parameter; RSA keys get rsaEncryption with a
// NULL parameter. On success X509_PUBKEY_set0_param takes alg, curve and copy. On failure they are
// freed here, and the free calls accept null.
bool setKeyInfo(X509_REQ* req, const IPublicKey& pub) {
  Bytes bits;
  if (!pub.exportKey(bits)) return false;
  const bool sm2 = pub.getAlg() == code::kSm2;
  ASN1_OBJECT* alg = OBJ_txt2obj(sm2 ? kEcPublicKey : kRsaEncryption, 1);
  ASN1_OBJECT* curve = sm2 ? OBJ_txt2obj(kSm2Curve, 1) : nullptr;
  // The key bits are duplicated because set0 takes ownership of the buffer, while bits stays owned
  // by its Bytes.
  auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(bits.data(), bits.size()));
  X509_PUBKEY* info = X509_REQ_get_X509_PUBKEY(req);
  if (alg != nullptr && (curve != nullptr || !sm2) && copy != nullptr && info != nullptr &&
      X509_PUBKEY_set0_param(info, alg, sm2 ? V_ASN1_OBJECT : V_ASN1_NULL, curve, copy, static_cast<int>(bits.size()))) {
    return true;
  }
  ASN1_OBJECT_free(alg);
  ASN1_OBJECT_free(curve);
  OPENSSL_free(copy);
  return false;
}

bool signInfo(IPrivateKey& key, const Bytes& info, bool sm2, Bytes& sig) {
  if (!sm2) {
    if (!key.sign(info, code::kSha256, sig)) return false;
    std::reverse(sig.begin(), sig.end());  // the provider's order is little-endian
    return true;
  }
  // Each attempt signs anew, so r and s change. After kSm2SignAttempts failures the request is
  // refused.
  for (int i = 0; i < kSm2SignAttempts; ++i) {
    Bytes rs;
    if (!key.sign(info, code::kSm3, rs) || !sm2SigCspToMessage(rs, sig)) return false;
    // The fixed form is 30 44 02 20 r 02 20 s with 32-byte halves, for 2 + 2 × (2 + 32) = 70
    // bytes. That places r at offset 4 and s at offset 4 + 32 + 2 = 38.
    if (strictDerHalf(sig.data() + 4) && strictDerHalf(sig.data() + 38)) return true;
  }
  return false;
}

// X509_REQ_set1_signature_algo copies algor, so the local algor is freed on every path. obj is
// nulled once algor owns it, so it is freed only if it was never handed over. bits passes to the
// request only on success.
bool setSignature(X509_REQ* req, bool sm2, const Bytes& sig) {
  X509_ALGOR* algor = X509_ALGOR_new();
  ASN1_OBJECT* obj = OBJ_txt2obj(sm2 ? kSm3WithSm2 : kSha256WithRsa, 1);
  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  bool ok = algor != nullptr && obj != nullptr && bits != nullptr && X509_ALGOR_set0(algor, obj, V_ASN1_NULL, nullptr);
  if (ok) obj = nullptr;  // owned by algor now
  ok = ok && X509_REQ_set1_signature_algo(req, algor) &&
       ASN1_BIT_STRING_set(bits, const_cast<uint8_t*>(sig.data()), static_cast<int>(sig.size()));
  X509_ALGOR_free(algor);
  ASN1_OBJECT_free(obj);
  if (!ok) {
    ASN1_BIT_STRING_free(bits);
    return false;
  }
  // With ASN1_STRING_FLAG_BITS_LEFT set and the low three bits cleared, the encoder writes zero
  // unused bits instead of trimming trailing zero bytes of the signature.
  bits->flags = (bits->flags & ~0x07L) | ASN1_STRING_FLAG_BITS_LEFT;  // no unused bits
  X509_REQ_set0_signature(req, bits);
  return true;
}

}  // namespace

// The key size travels in the upper 16 bits of the generation flags, for example 2048 << 16 =
// 0x08000000, and extraFlags is OR-ed below it.
bool genKeyPair(const std::u16string& provName, uint32_t provType, uint32_t keySpec, uint32_t keyAlg,
                uint32_t extraFlags, CSPPrivateKey& key, std::u16string& container) {
  uint32_t bits = 0;
  ALG_ID alg = 0;
  switch (keyAlg) {
    case code::kRsa1024:
    case code::kRsa2048:
      bits = keyAlg == code::kRsa1024 ? 1024 : 2048;
      alg = keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX;
      break;
    case code::kSm2:
      bits = 256;
      alg = keySpec == AT_SIGNATURE ? CALG_SM2_SIGN : CALG_SM2_KEYX;
      break;
    default:
      return false;
  }
  // A fresh UUID gives a container name that does not collide with existing ones. An empty name
  // means none could be made.
  const std::u16string name = newUuidString();
  if (name.empty()) return false;
  HCRYPTPROV prov = 0;
  if (!CryptAcquireContextW(&prov, name.c_str(), provName.c_str(), provType, CRYPT_NEWKEYSET)) return false;
  HCRYPTKEY generated = 0;
  const bool made = CryptGenKey(prov, alg, (bits << 16) | extraFlags, &generated) != FALSE;
  // The generated handle only confirms the key exists; key.open reopens the container by name to
  // use it.
  if (made) CryptDestroyKey(generated);
  CryptReleaseContext(prov, 0);
  // A failed generation or a failed reopen deletes the new container by name.
  if (!made || !key.open(provName, provType, name, keySpec)) {
    // No empty container is left behind.
    HCRYPTPROV gone = 0;
    CryptAcquireContextW(&gone, name.c_str(), provName.c_str(), provType, CRYPT_DELETEKEYSET);
    return false;
  }
  container = name;
  return true;
}

ReqPtr buildCsr(IPrivateKey& key, const std::u16string& commonName) {
  const std::unique_ptr<IPublicKey> pub = key.getPublicKey();
  if (!pub) return nullptr;
  const bool sm2 = pub->getAlg() == code::kSm2;
  ReqPtr req(X509_REQ_new());
  X509_NAME* name = X509_NAME_new();
  const std::string cn = text::toU8(commonName);
  // X509_REQ_set_subject_name copies the name, so the local name is freed whether or not it was
  // set.
  const bool named = name != nullptr &&
                     X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                                                reinterpret_cast<const unsigned char*>(cn.data()),
                                                static_cast<int>(cn.size()), -1, 0) &&
                     req && X509_REQ_set_subject_name(req.get(), name);
  X509_NAME_free(name);
  if (!named || !X509_REQ_set_version(req.get(), 1) || !setKeyInfo(req.get(), *pub)) return nullptr;
  unsigned char* der = nullptr;
  // i2d_re_X509_REQ_tbs encodes the request info from its current fields and allocates der. The
  // signature is made over exactly these bytes.
  const int len = i2d_re_X509_REQ_tbs(req.get(), &der);
  if (len <= 0) return nullptr;
  const Bytes info(der, der + len);
  OPENSSL_free(der);
  Bytes sig;
  if (!signInfo(key, info, sm2, sig) || !setSignature(req.get(), sm2, sig)) return nullptr;
  return req;
}

}  // namespace sigvale::legacy
