/*
 * Builds a key object for a certificate's subject public key. The class is chosen from the key
 * algorithm OID and, for EC keys, from the curve OID in the algorithm parameters; the raw key bits
 * are then loaded into it.
 */
#include "core/pki/CertKey.h"

#include "core/pki/CertAlgCodes.h"
#include "core/pki/Pkcs7Common.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"

namespace sigvale {

std::unique_ptr<IPublicKey> certPublicKey(const Cert& cert) {
  if (cert.empty()) return nullptr;
  X509_PUBKEY* pub = X509_get_X509_PUBKEY(cert.x509());
  ASN1_OBJECT* keyAlg = nullptr;
  const unsigned char* bits = nullptr;
  int bitsLen = 0;
  X509_ALGOR* params = nullptr;
  // Missing or zero-length key bits end the call here, so an empty BinData never reaches a key's
  // init.
  if (pub == nullptr || X509_PUBKEY_get0_param(&keyAlg, &bits, &bitsLen, &params, pub) != 1 || bitsLen <= 0) {
    return nullptr;
  }
  const BinData keyBits(bits, static_cast<uint32_t>(bitsLen));
  const std::string oid = oidText(keyAlg);
  std::unique_ptr<IPublicKey> key;
  if (oid == alg::kOidRsaEncryption) {
    key = std::make_unique<RSAPublicKey>();
  } else if (oid == alg::kOidEcPublicKey && params != nullptr && params->parameter != nullptr &&
             params->parameter->type == V_ASN1_OBJECT &&
             oidText(params->parameter->value.object) == alg::kOidSM2Curve) {
    key = std::make_unique<SM2PublicKey>();
  }
  if (!key || key->init(keyBits) != 0) return nullptr;
  return key;
}

}  // namespace sigvale
