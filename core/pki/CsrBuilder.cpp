/*
 * Builds a signed PKCS#10 request from a subject text and an IPrivateKey. The subject becomes an
 * X509_NAME, the key type and hash code choose the signature OID, and the public key's encoding
 * fills the subject key info. The key itself then signs the re-encoded request info. The signature
 * is attached last and Csr::setReq keeps a duplicate, so the local request is freed on return; key
 * type 16 gets the RSA OIDs and 17 the SM2 ones.
 */
#include "core/pki/CsrBuilder.h"

#include <openssl/objects.h>

#include <vector>

#include "core/gateway/ResultCodes.h"
#include "core/pki/OsslPtr.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

using NamePtr = OsslPtr<X509_NAME, X509_NAME_free>;
using ObjectPtr = OsslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;
using AlgorPtr = OsslPtr<X509_ALGOR, X509_ALGOR_free>;

constexpr char kRsaEncryption[] = "1.2.840.113549.1.1.1";
constexpr char kSha1WithRsa[] = "1.2.840.113549.1.1.5";
constexpr char kSha256WithRsa[] = "1.2.840.113549.1.1.11";
constexpr char kEcPublicKey[] = "1.2.840.10045.2.1";
constexpr char kSm2Curve[] = "1.2.156.10197.1.301";
constexpr char kSm2WithSm3[] = "1.2.156.10197.1.501";

// Parses dotted text only, with no name lookup; a null result means OpenSSL rejected the text, and
// callers treat that as failure.
ObjectPtr oid(const char* dotted) { return ObjectPtr(OBJ_txt2obj(dotted, 1)); }

// Strips spaces only, at both ends; empty or all-space input gives an empty string.
std::string trimSpaces(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The signature algorithm for the key type and hash code; 0 with its OID, or the refusal.
uint32_t signatureOid(uint32_t keyAlg, uint32_t hashAlg, const char*& sigOid) {
  // Example: keyAlg 16 with hashAlg 0x32 gives sha256WithRSA, while 16 with 0x21 is refused as a
  // hash not for this key type.
  if (keyAlg == 16) {
    if (hashAlg == 0x31) sigOid = kSha1WithRsa;
    else if (hashAlg == 0x32) sigOid = kSha256WithRsa;
    else return rc::kHashNotForKeyType;
    return rc::kOk;
  }
  if (keyAlg == 17) {
    if (hashAlg != 0x21) return rc::kHashNotForKeyType;
    sigOid = kSm2WithSm3;
    return rc::kOk;
  }
  return rc::kCsrBuildKeyTypeUnsupported;
}

// The subject public key: algorithm with its parameter, and the key's encoding as the bits.
bool setPublicKey(X509_REQ* req, uint32_t keyAlg, const BinData& encoding) {
  X509_PUBKEY* pub = X509_REQ_get_X509_PUBKEY(req);
  if (pub == nullptr) return false;
  // set0_param takes ownership of the bits buffer, so it is handed a copy of the encoding.
  unsigned char* bits = static_cast<unsigned char*>(OPENSSL_memdup(encoding.buf(), encoding.len()));
  if (bits == nullptr) return false;
  ObjectPtr alg = oid(keyAlg == 17 ? kEcPublicKey : kRsaEncryption);
  bool ok = false;
  if (keyAlg == 17) {
    ObjectPtr curve = oid(kSm2Curve);
    ok = alg && curve && X509_PUBKEY_set0_param(pub, alg.get(), V_ASN1_OBJECT, curve.get(), bits, encoding.len());
    if (ok) curve.release();
  } else {
    ok = alg && X509_PUBKEY_set0_param(pub, alg.get(), V_ASN1_NULL, nullptr, bits, encoding.len());
  }
  // After a successful set0 the public key owns alg (and curve), so the smart pointers give them
  // up; on failure they free themselves and bits is freed by hand.
  if (ok) {
    alg.release();
  } else {
    OPENSSL_free(bits);
  }
  return ok;
}

bool setSignature(X509_REQ* req, const char* sigOid, const BinData& sig) {
  AlgorPtr algor(X509_ALGOR_new());
  ObjectPtr obj = oid(sigOid);
  if (!algor || !obj || !X509_ALGOR_set0(algor.get(), obj.get(), V_ASN1_NULL, nullptr)) return false;
  obj.release();
  // set1 copies the algorithm, so the local algor is still freed when it goes out of scope.
  if (!X509_REQ_set1_signature_algo(req, algor.get())) return false;
  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  if (bits == nullptr || !ASN1_BIT_STRING_set(bits, const_cast<unsigned char*>(sig.buf()), static_cast<int>(sig.len()))) {
    ASN1_BIT_STRING_free(bits);
    return false;
  }
  // No unused bits.
  bits->flags &= ~0x07L;
  // With BITS_LEFT set, the encoder takes the unused-bit count from the low three bits instead of
  // deriving it from trailing zero bits, so the signature octets are encoded unchanged.
  bits->flags |= ASN1_STRING_FLAG_BITS_LEFT;
  // req takes ownership of bits here.
  X509_REQ_set0_signature(req, bits);
  return true;
}

}  // namespace

void parseSubject(const std::string& subject, X509_NAME* name) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Using <= lets a trailing comma produce a final empty piece, which is then skipped;
  // "CN=Alice,,O=Acme" yields two pieces.
  while (start <= subject.size()) {
    const size_t comma = subject.find(',', start);
    const std::string piece = subject.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Encoded in reverse: "CN=Alice, O=Acme" adds O first, then CN.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const std::string piece = trimSpaces(*it);
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;  // no attribute named: nothing to encode
    std::string key = piece.substr(0, eq);
    const size_t eq2 = piece.find('=', eq + 1);
    // The value stops at a second "=", so "CN=a=b" encodes CN with the value "a".
    const std::string value = piece.substr(eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1);
    if (key == "SERIALNUMBER" || key == "SN") key = "serialNumber";
    // An attribute OpenSSL does not know is left out.
    X509_NAME_add_entry_by_txt(name, key.c_str(), V_ASN1_UTF8STRING, reinterpret_cast<const unsigned char*>(value.data()),
                               static_cast<int>(value.size()), -1, 0);
  }
}

uint32_t genCsr(const std::u16string& subject, IPrivateKey* key, uint32_t hashAlg, Csr& out) {
  const std::string subject8 = text::toU8(subject);
  if (key == nullptr) return rc::kCsrBuildNoKey;
  const std::unique_ptr<IPublicKey> pub = key->getPublicKey();
  if (!pub) return rc::kCsrBuildNoPublicKey;

  X509ReqPtr req(X509_REQ_new());
  NamePtr name(X509_NAME_new());
  if (!req || !name) return rc::kCsrBuildSubjectFailed;
  // Text with no "=" is taken whole as the common name, so "Alice" becomes CN=Alice.
  if (subject8.find('=') == std::string::npos) {
    if (!X509_NAME_add_entry_by_txt(name.get(), "CN", V_ASN1_UTF8STRING,
                                    reinterpret_cast<const unsigned char*>(subject8.data()),
                                    static_cast<int>(subject8.size()), -1, 0)) {
      return rc::kCsrBuildCommonNameFailed;
    }
  } else {
    // parseSubject reports nothing, so a subject where no piece could be added leaves name empty
    // and the build goes on.
    parseSubject(subject8, name.get());
  }
  // set_subject_name copies name, so the local name is still freed on return.
  if (!X509_REQ_set_subject_name(req.get(), name.get())) return rc::kCsrBuildSubjectFailed;
  if (!X509_REQ_set_version(req.get(), 1)) return rc::kCsrBuildVersionFailed;

  const uint32_t keyAlg = key->getAlg();
  const char* sigOid = nullptr;
  // A key type other than 16 or 17, or a hash not paired with the key, stops the build here with
  // that code.
  uint32_t code = signatureOid(keyAlg, hashAlg, sigOid);
  if (code != rc::kOk) return code;
  BinData encoding;
  if (pub->getEncode(encoding) != rc::kOk || !setPublicKey(req.get(), keyAlg, encoding)) {
    return rc::kCsrBuildPublicKeyFailed;
  }
  BinData tbs;
  unsigned char* der = nullptr;
  // The re_ form forces the request info to be encoded again, so the signature covers the subject
  // and key just set rather than a cached encoding.
  const int len = i2d_re_X509_REQ_tbs(req.get(), &der);
  if (len <= 0) return rc::kCsrBuildInfoEncodeFailed;
  tbs.assign(der, static_cast<uint32_t>(len));
  OPENSSL_free(der);

  BinData sig;
  // sign hashes tbs itself with hashAlg; any error code it returns is passed through unchanged.
  code = key->sign(tbs, hashAlg, sig);
  if (code != rc::kOk) return code;
  if (!setSignature(req.get(), sigOid, sig)) return rc::kCsrBuildSignatureFailed;
  // setReq stores a duplicate, and the local req is freed by its pointer.
  return out.setReq(req.get());
}

}  // namespace sigvale
