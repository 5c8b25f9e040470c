/*
 * Builds and opens single-recipient PKCS#7 enveloped messages using OpenSSL's structures.
 * buildEnvelopedData draws a session key and IV and enciphers the data. It then wraps the key for
 * the recipient certificate's public key in a recipient info, writes the cipher and IV into the
 * content algorithm and encodes the whole message. openEnvelopedData reads the cipher and IV back
 * and turns each recipient's wrapped key into the provider's form. It lets the caller's KeyFinder
 * offer private keys until one unwraps the key and deciphers the content. Session keys are wiped
 * as soon as they are no longer needed.
 */
#include "legacy/pki/EnvelopedData.h"

#include <algorithm>

#include "legacy/pki/LegacySymm.h"
#include "legacy/pki/Pkcs7Parts.h"
#include "legacy/pki/RandomBytes.h"
#include "legacy/pki/Sm2Forms.h"

namespace sigvale::legacy {

namespace {

const char kSm2Oid[] = "1.2.156.10197.1.301";
const char kRsaOid[] = "1.2.840.113549.1.1.1";
const char kEcPublicKeyOid[] = "1.2.840.10045.2.1";

struct RecipInfoFree {
  void operator()(PKCS7_RECIP_INFO* p) const { PKCS7_RECIP_INFO_free(p); }
};

// Version 0, with the issuer and serial of the recipient certificate. SM2 keys are marked
// id-ecPublicKey with the SM2 curve as parameter, and RSA keys rsaEncryption without a parameter.
// Any failure gives null, and the deleter frees the partly built structure.
std::unique_ptr<PKCS7_RECIP_INFO, RecipInfoFree> newRecipientInfo(const Cert& recipient, const IPublicKey& pub,
                                                                  const Bytes& sessionKey) {
  std::unique_ptr<PKCS7_RECIP_INFO, RecipInfoFree> ri(PKCS7_RECIP_INFO_new());
  if (!ri || ASN1_INTEGER_set(ri->version, 0) != 1 || !p7::setIssuerAndSerial(ri->issuer_and_serial, recipient))
    return nullptr;
  const bool sm2 = pub.getAlg() == code::kSm2;
  const bool algSet = sm2 ? p7::setAlgorithm(ri->key_enc_algor, kEcPublicKeyOid, V_ASN1_OBJECT,
                                             OBJ_txt2obj(kSm2Oid, 1))
                          : p7::setAlgorithm(ri->key_enc_algor, kRsaOid, V_ASN1_UNDEF, nullptr);
  Bytes encKey;
  if (!algSet || !pub.encrypt(sessionKey, encKey) ||
      ASN1_OCTET_STRING_set(ri->enc_key, encKey.data(), int(encKey.size())) != 1)
    return nullptr;
  return ri;
}

bool setContentAlgorithm(X509_ALGOR* alg, uint32_t symmCode, const Bytes& iv) {
  ASN1_OBJECT* obj = OBJ_dup(cipherObject(symmCode));
  // Only the three CBC ciphers carry their IV, as an OCTET STRING parameter. The SM4 codes and RC4
  // get a NULL parameter, so openEnvelopedData reads an empty IV for them.
  if (symmCode == code::kDesCbc || symmCode == code::kDesEde3Cbc || symmCode == code::kAes128Cbc) {
    ASN1_OCTET_STRING* ivValue = ASN1_OCTET_STRING_new();
    if (ivValue == nullptr || ASN1_OCTET_STRING_set(ivValue, iv.data(), int(iv.size())) != 1) {
      ASN1_OCTET_STRING_free(ivValue);
      ASN1_OBJECT_free(obj);
      return false;
    }
    if (!p7::setAlgorithm(alg, obj, V_ASN1_OCTET_STRING, ivValue)) {
      ASN1_OCTET_STRING_free(ivValue);
      return false;
    }
    return true;
  }
  return p7::setAlgorithm(alg, obj, V_ASN1_NULL, nullptr);
}

// SM2 when the key-encryption algorithm is id-ecPublicKey with the SM2 curve, or SM2 itself.
bool isSm2Recipient(const X509_ALGOR* alg) {
  const ASN1_OBJECT* obj = nullptr;
  int paramType = 0;
  const void* param = nullptr;
  X509_ALGOR_get0(&obj, &paramType, &param, alg);
  const std::string oid = dottedOid(obj);
  if (oid == kSm2Oid) return true;
  // The ecPublicKey case also needs a named-curve parameter equal to the SM2 curve OID.
  return oid == kEcPublicKeyOid && paramType == V_ASN1_OBJECT &&
         dottedOid(static_cast<const ASN1_OBJECT*>(param)) == kSm2Oid;
}

bool isRsaRecipient(const X509_ALGOR* alg) {
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  return dottedOid(obj) == kRsaOid;
}

}  // namespace

bool buildEnvelopedData(const Bytes& data, const Cert& recipient, uint32_t symmCode, Bytes& out) {
  out.clear();
  CipherInfo info;
  // symmCode must lie in 65 to 70 and be known to cipherInfo; empty data is refused.
  if (data.empty() || symmCode < code::kSm4 || symmCode > code::kRc4 || !cipherInfo(symmCode, info)) return false;
  const std::unique_ptr<IPublicKey> pub = recipient.getPublicKey();
  if (!pub) return false;
  Bytes key, iv, encrypted;
  if (!randomBytes(info.keyLen, key) ||
      !randomBytes(symmCode == code::kDesEde3Cbc ? 8 : info.keyLen, iv) ||
      !symmCipher(key, iv, data, symmCode, true, encrypted))
    return false;
  auto ri = newRecipientInfo(recipient, *pub, key);
  // Once wrapped, the plain session key is wiped, also when wrapping failed.
  OPENSSL_cleanse(key.data(), key.size());
  if (!ri) return false;

  p7::Pkcs7Ptr p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_enveloped) != 1 ||
      ASN1_INTEGER_set(p7->d.enveloped->version, 0) != 1)
    return false;
  PKCS7_ENC_CONTENT* ec = p7->d.enveloped->enc_data;
  ASN1_OBJECT_free(ec->content_type);
  // The enciphered content is declared as plain data.
  ec->content_type = OBJ_nid2obj(NID_pkcs7_data);
  if (!setContentAlgorithm(ec->algorithm, symmCode, iv)) return false;
  if (ec->enc_data == nullptr && (ec->enc_data = ASN1_OCTET_STRING_new()) == nullptr) return false;
  if (ASN1_OCTET_STRING_set(ec->enc_data, encrypted.data(), int(encrypted.size())) != 1) return false;
  // The stack takes the recipient info only after a successful push. release then hands it over,
  // so the PKCS7 free and the unique_ptr do not both free it.
  if (sk_PKCS7_RECIP_INFO_push(p7->d.enveloped->recipientinfo, ri.get()) <= 0) return false;
  ri.release();
  return p7::encode(p7.get(), out);
}

bool openEnvelopedData(const Bytes& der, const KeyFinder& findKeys, Bytes& plain) {
  plain.clear();
  p7::Pkcs7Ptr p7 = p7::parse(der);
  if (!p7 || !PKCS7_type_is_enveloped(p7.get()) || p7->d.enveloped == nullptr || !findKeys) return false;
  PKCS7_ENC_CONTENT* ec = p7->d.enveloped->enc_data;
  if (ec == nullptr || ec->algorithm == nullptr || ec->enc_data == nullptr) return false;

  const ASN1_OBJECT* cipherObj = nullptr;
  int paramType = 0;
  const void* param = nullptr;
  X509_ALGOR_get0(&cipherObj, &paramType, &param, ec->algorithm);
  const uint32_t symmCode = cipherCodeFromOid(dottedOid(cipherObj));
  // Without an OCTET STRING parameter the IV stays empty.
  const Bytes iv = paramType == V_ASN1_OCTET_STRING ? octets(static_cast<const ASN1_STRING*>(param)) : Bytes();
  const Bytes encrypted = octets(ec->enc_data);

  STACK_OF(PKCS7_RECIP_INFO)* recipients = p7->d.enveloped->recipientinfo;
  for (int i = 0; i < sk_PKCS7_RECIP_INFO_num(recipients); ++i) {
    const PKCS7_RECIP_INFO* ri = sk_PKCS7_RECIP_INFO_value(recipients, i);
    // Recipients without an issuer and serial are skipped, because the finder looks keys up by
    // those.
    if (ri->issuer_and_serial == nullptr) continue;
    // The provider takes SM2 keys as X || Y || C3 || C2 and RSA keys little-endian.
    Bytes encKey = octets(ri->enc_key);
    if (isSm2Recipient(ri->key_enc_algor)) {
      Bytes raw;
      // An SM2 key that cannot be converted, or an algorithm that is neither SM2 nor RSA, moves on
      // to the next recipient.
      if (!sm2CipherToCsp(encKey, raw)) continue;
      encKey = std::move(raw);
    } else if (isRsaRecipient(ri->key_enc_algor)) {
      std::reverse(encKey.begin(), encKey.end());
    } else {
      continue;
    }
    bool opened = false;
    // The visitor returns true only when both the key unwrap and the deciphering succeed, which
    // ends the search; a false keeps the finder offering keys.
    findKeys(DistinguishedName(ri->issuer_and_serial->issuer), serialHex(ri->issuer_and_serial->serial),
             [&](IPrivateKey& key) {
               Bytes sessionKey;
               if (!key.decrypt(encKey, sessionKey)) return false;
               opened = symmCipher(sessionKey, iv, encrypted, symmCode, false, plain);
               OPENSSL_cleanse(sessionKey.data(), sessionKey.size());
               return opened;
             });
    if (opened) return true;
  }
  // Cleared again because a failed deciphering attempt may have written into plain.
  plain.clear();
  return false;
}

}  // namespace sigvale::legacy
