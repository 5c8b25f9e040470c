#include "legacy/pki/LegacySymm.h"

#include <openssl/objects.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/SymmUtil.h"

namespace sigvale::legacy {

// The ciphers, their key and IV rules and their OIDs are the core library's; the legacy server
// takes only the codes 65 to 70 and speaks in plain byte vectors.
namespace {
bool inLegacyRange(uint32_t symmCode) { return symmCode >= code::kSm4 && symmCode <= code::kRc4; }
}  // namespace

bool cipherInfo(uint32_t symmCode, CipherInfo& out) {
  const EVP_CIPHER* c = inLegacyRange(symmCode) ? SymmUtil::cipherByCode(symmCode) : nullptr;
  if (c == nullptr) return false;
  out.cipher = c;
  out.keyLen = size_t(EVP_CIPHER_get_key_length(c));
  out.ivLen = size_t(EVP_CIPHER_get_iv_length(c));
  return true;
}

bool symmCipher(const Bytes& key, const Bytes& iv, const Bytes& data, uint32_t symmCode, bool encrypt, Bytes& out) {
  out.clear();
  if (!inLegacyRange(symmCode) || data.size() > UINT32_MAX / 2 || key.size() > UINT32_MAX || iv.size() > UINT32_MAX)
    return false;
  const BinData k(key.data(), uint32_t(key.size())), v(iv.data(), uint32_t(iv.size()));
  const BinData in(data.data(), uint32_t(data.size()));
  BinData result;
  // A bad final block (wrong key, damaged padding) fails: the bytes produced before it are not
  // the plaintext, and callers that try several keys must tell the right one apart.
  const uint32_t r = encrypt ? SymmUtil::encrypt(k, v, in, result, symmCode)
                             : SymmUtil::decrypt(k, v, in, result, symmCode);
  if (r != rc::kOk) return false;
  out.assign(result.buf(), result.buf() + result.len());
  return true;
}

std::string cipherOid(uint32_t symmCode) { return inLegacyRange(symmCode) ? SymmUtil::cipherOid(symmCode) : ""; }

const ASN1_OBJECT* cipherObject(uint32_t symmCode) {
  switch (symmCode) {
    case code::kSm4:
    case code::kSm4Alt:
      return SymmUtil::sm4Object();
    case code::kDesCbc:
      return OBJ_nid2obj(NID_des_cbc);
    case code::kDesEde3Cbc:
      return OBJ_nid2obj(NID_des_ede3_cbc);
    case code::kAes128Cbc:
      return OBJ_nid2obj(NID_aes_128_cbc);
    case code::kRc4:
      return OBJ_nid2obj(NID_rc4);
    default:
      return nullptr;
  }
}

uint32_t cipherCodeFromOid(const std::string& dottedOid) {
  for (uint32_t c : {code::kDesCbc, code::kDesEde3Cbc, code::kAes128Cbc, code::kRc4})
    if (dottedOid == cipherOid(c)) return c;
  return dottedOid == cipherOid(code::kSm4) ? code::kSm4Alt : 0;
}

}  // namespace sigvale::legacy
