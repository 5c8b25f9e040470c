#include "core/pki/CsrBuilder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/OsslPtr.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

using Bytes = std::vector<unsigned char>;

// Minimal DER writer for the request's fixed shape.
Bytes derLength(size_t n) {
  if (n < 0x80) return {static_cast<unsigned char>(n)};
  Bytes len;
  for (size_t v = n; v; v >>= 8) len.insert(len.begin(), static_cast<unsigned char>(v & 0xFF));
  len.insert(len.begin(), static_cast<unsigned char>(0x80 | len.size()));
  return len;
}

Bytes tlv(unsigned char tag, const Bytes& content) {
  Bytes out{tag};
  Bytes len = derLength(content.size());
  out.insert(out.end(), len.begin(), len.end());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool oidDer(const char* dotted, Bytes& out) {
  OsslPtr<ASN1_OBJECT, ASN1_OBJECT_free> obj(OBJ_txt2obj(dotted, 1));
  if (!obj) return false;
  const int n = i2d_ASN1_OBJECT(obj.get(), nullptr);
  if (n <= 0) return false;
  out.resize(n);
  unsigned char* p = out.data();
  return i2d_ASN1_OBJECT(obj.get(), &p) == n;
}

const Bytes kNull = {0x05, 0x00};

Bytes bitString(const BinData& bits) {
  Bytes content{0x00};
  content.insert(content.end(), bits.buf(), bits.buf() + bits.len());
  return tlv(0x03, content);
}

struct KeyAlgorithms {
  const char* signatureOid = nullptr;
  const char* keyOid = nullptr;
  const char* keyParamOid = nullptr;  // null: a NULL parameter
};

uint32_t algorithmsFor(uint32_t keyAlg, uint32_t hashAlg, KeyAlgorithms& out) {
  if (keyAlg == alg::kKeyRsaOther) {
    if (hashAlg == alg::kHashSha1) {
      out.signatureOid = "1.2.840.113549.1.1.5";
    } else if (hashAlg == alg::kHashSha256) {
      out.signatureOid = "1.2.840.113549.1.1.11";
    } else {
      return rc::kHashNotForKeyType;
    }
    out.keyOid = "1.2.840.113549.1.1.1";
    return rc::kOk;
  }
  if (keyAlg == alg::kKeySm2) {
    if (hashAlg != alg::kHashSm3) return rc::kHashNotForKeyType;
    out.signatureOid = "1.2.156.10197.1.501";
    out.keyOid = "1.2.840.10045.2.1";
    out.keyParamOid = "1.2.156.10197.1.301";
    return rc::kOk;
  }
  return rc::kCsrBuildKeyTypeUnsupported;
}

std::string trimSpaces(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

void parseSubject(const std::string& subjectUtf8, X509_NAME* name) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= subjectUtf8.size()) {
    size_t comma = subjectUtf8.find(',', start);
    if (comma == std::string::npos) comma = subjectUtf8.size();
    if (comma > start) pieces.push_back(subjectUtf8.substr(start, comma - start));
    start = comma + 1;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const std::string piece = trimSpaces(*it);
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;  // no attribute named: skipped
    std::string key = piece.substr(0, eq);
    const size_t next = piece.find('=', eq + 1);
    const std::string value = piece.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
    if (key == "SERIALNUMBER" || key == "SN") key = "serialNumber";
    X509_NAME_add_entry_by_txt(name, key.c_str(), MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                               static_cast<int>(value.size()), -1, 0);
  }
}

uint32_t genCsr(const std::u16string& subject, IPrivateKey* key, uint32_t hashAlg, Csr& out) {
  const std::string subjectUtf8 = text::toU8(subject);
  if (!key) return rc::kCsrBuildNoKey;
  std::unique_ptr<IPublicKey> pub = key->getPublicKey();
  if (!pub) return rc::kCsrBuildNoPublicKey;

  X509NamePtr name(X509_NAME_new());
  if (!name) return rc::kCsrBuildSubjectFailed;
  if (subjectUtf8.find('=') == std::string::npos) {
    if (!X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(subjectUtf8.c_str()),
                                    static_cast<int>(subjectUtf8.size()), -1, 0))
      return rc::kCsrBuildCommonNameFailed;
  } else {
    parseSubject(subjectUtf8, name.get());
  }
  Bytes nameDer(static_cast<size_t>(std::max(0, i2d_X509_NAME(name.get(), nullptr))));
  unsigned char* np = nameDer.data();
  if (nameDer.empty() || i2d_X509_NAME(name.get(), &np) != static_cast<int>(nameDer.size()))
    return rc::kCsrBuildSubjectFailed;

  KeyAlgorithms algs;
  if (uint32_t rv = algorithmsFor(key->getAlg(), hashAlg, algs)) return rv;
  BinData keyBits;
  Bytes keyOid, keyParam, sigOid;
  if (pub->getEncode(keyBits) != rc::kOk || !oidDer(algs.keyOid, keyOid)) return rc::kCsrBuildPublicKeyFailed;
  keyParam = kNull;
  if (algs.keyParamOid && !oidDer(algs.keyParamOid, keyParam)) return rc::kCsrBuildPublicKeyFailed;
  if (!oidDer(algs.signatureOid, sigOid)) return rc::kCsrBuildSignatureFailed;

  // CertificationRequestInfo: version 1 (as requesters of this system have always sent it),
  // subject, subject public key info, empty attributes.
  const Bytes spki = tlv(0x30, concat({tlv(0x30, concat({keyOid, keyParam})), bitString(keyBits)}));
  const Bytes info = tlv(0x30, concat({Bytes{0x02, 0x01, 0x01}, nameDer, spki, Bytes{0xA0, 0x00}}));

  BinData signature;
  if (uint32_t rv = key->sign(BinData(info.data(), static_cast<uint32_t>(info.size())), hashAlg, signature))
    return rv;
  const Bytes request = tlv(0x30, concat({info, tlv(0x30, concat({sigOid, kNull})), bitString(signature)}));

  const unsigned char* p = request.data();
  X509ReqPtr req(d2i_X509_REQ(nullptr, &p, static_cast<long>(request.size())));
  if (!req) return rc::kCsrBuildInfoEncodeFailed;
  return out.setReq(req.get());
}

}  // namespace sigvale
