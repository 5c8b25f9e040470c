#include <openssl/rand.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/pki/SymmUtil.h"

namespace sigvale {

namespace {

bool validSymmCode(uint32_t code) {
  return (code >= alg::kSymmSm4 && code <= alg::kSymmNoCipherLast) ||
         (code >= alg::kSymmHighFirst && code <= alg::kSymmHighLast);
}

// Fresh key material from the crypto library's generator.
bool randomBytes(BinData& out, uint32_t len) {
  return out.resize(len) && (len == 0 || RAND_bytes(out.buf(), static_cast<int>(len)) == 1);
}

// The content-encryption algorithm: the IV travels as OCTET STRING for the CBC ciphers. RC4 gets
// an empty OCTET STRING rather than NULL: that is what other CMS readers (OpenSSL among them)
// require of a cipher without IV, and NULL makes them refuse the message.
bool setContentAlgorithm(X509_ALGOR* alg, uint32_t code, const BinData& iv) {
  ASN1_OBJECT* obj = OBJ_txt2obj(SymmUtil::cipherOid(code), 1);
  if (obj == nullptr) return false;
  const bool withIv = code == alg::kSymmDesCbc || code == alg::kSymmDesEde3Cbc || code == alg::kSymmAes128Cbc ||
                      code == alg::kSymmRc4;
  const BinData noIv;
  const BinData& ivParam = code == alg::kSymmRc4 ? noIv : iv;
  ASN1_OCTET_STRING* param = nullptr;
  if (withIv) {
    param = ASN1_OCTET_STRING_new();
    if (param == nullptr || ASN1_OCTET_STRING_set(param, ivParam.buf(), static_cast<int>(ivParam.len())) != 1) {
      ASN1_OCTET_STRING_free(param);
      ASN1_OBJECT_free(obj);
      return false;
    }
  }
  if (X509_ALGOR_set0(alg, obj, withIv ? V_ASN1_OCTET_STRING : V_ASN1_NULL, param) != 1) {
    ASN1_OCTET_STRING_free(param);
    ASN1_OBJECT_free(obj);
    return false;
  }
  return true;
}

// rsaEncryption without parameter, or id-ecPublicKey with the SM2 curve as parameter.
bool setKeyEncryptionAlgorithm(X509_ALGOR* alg, uint32_t keyAlg) {
  if (keyAlg != alg::kKeySm2) return setAlgorithm(alg, "1.2.840.113549.1.1.1", false);
  ASN1_OBJECT* obj = OBJ_txt2obj("1.2.840.10045.2.1", 1);
  ASN1_OBJECT* curve = OBJ_txt2obj("1.2.156.10197.1.301", 1);
  if (obj == nullptr || curve == nullptr || X509_ALGOR_set0(alg, obj, V_ASN1_OBJECT, curve) != 1) {
    ASN1_OBJECT_free(obj);
    ASN1_OBJECT_free(curve);
    return false;
  }
  return true;
}

}  // namespace

uint32_t makeEnvelopedData(const BinData& plain, const Cert& recipient, uint32_t symmAlg, Pkcs7& out) {
  out = Pkcs7();
  if (plain.empty() || !validSymmCode(symmAlg)) return rc::kEnvelopedBadInput;
  std::unique_ptr<IPublicKey> pub = recipient.getPublicKey();
  if (!pub) return rc::kEnvelopedNoPublicKey;

  // Codes without a cipher have no key length; the cipher utility then answers with its own code.
  const int keyLen = SymmUtil::keyLen(symmAlg);
  const uint32_t ivLen = symmAlg == alg::kSymmDesEde3Cbc ? 8u : static_cast<uint32_t>(keyLen > 0 ? keyLen : 0);
  BinData key;
  BinData iv;
  if (!randomBytes(key, keyLen > 0 ? static_cast<uint32_t>(keyLen) : 0) || !randomBytes(iv, ivLen)) {
    return rc::kGenericFailure;
  }
  BinData cipherText;
  if (uint32_t r = SymmUtil::encrypt(key, iv, plain, cipherText, symmAlg)) return r;

  BinData certDer;
  X509Ptr x509;
  if (recipient.getDer(certDer) == rc::kOk) {
    const unsigned char* p = certDer.buf();
    x509.reset(d2i_X509(nullptr, &p, static_cast<long>(certDer.len())));
  }
  if (!x509) return rc::kEnvelopedBadCert;
  Pkcs7Ptr p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_enveloped) != 1) return rc::kGenericFailure;

  RecipInfoPtr ri(PKCS7_RECIP_INFO_new());
  if (!ri || ASN1_INTEGER_set(ri->version, 0) != 1 || !setIssuerSerial(ri->issuer_and_serial, x509.get()) ||
      !setKeyEncryptionAlgorithm(ri->key_enc_algor, pub->getAlg())) {
    return rc::kGenericFailure;
  }
  BinData encKey;
  if (uint32_t r = pub->encrypt(key, encKey)) return r;
  key.zero();
  if (ASN1_OCTET_STRING_set(ri->enc_key, encKey.buf(), static_cast<int>(encKey.len())) != 1) {
    return rc::kGenericFailure;
  }

  PKCS7_ENC_CONTENT* ec = p7->d.enveloped->enc_data;
  OctetStringPtr data(ASN1_OCTET_STRING_new());
  if (!setContentAlgorithm(ec->algorithm, symmAlg, iv) || !data ||
      ASN1_OCTET_STRING_set(data.get(), cipherText.buf(), static_cast<int>(cipherText.len())) != 1) {
    return rc::kGenericFailure;
  }
  ASN1_OCTET_STRING_free(ec->enc_data);
  ec->enc_data = data.release();
  if (sk_PKCS7_RECIP_INFO_push(p7->d.enveloped->recipientinfo, ri.get()) <= 0) return rc::kGenericFailure;
  ri.release();
  out.adopt(p7.release());
  return rc::kOk;
}

}  // namespace sigvale
