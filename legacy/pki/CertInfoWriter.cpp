/*
 * Maps a certificate's public key to its pubKeyAlg code and base64-encodes bytes for the
 * certificate JSON.
 */
#include "legacy/pki/CertInfoWriter.h"

namespace sigvale::legacy {

uint32_t pubKeyAlgCode(const Cert& cert) {
  const std::unique_ptr<IPublicKey> key = cert.getPublicKey();
  if (!key) return 0;
  if (key->getAlg() == code::kSm2) return code::kSm2;
  // Any key that is not SM2 is treated as RSA, because Cert::getPublicKey builds only those two
  // kinds.
  switch (static_cast<const RSAPublicKey&>(*key).modulusLen()) {
    case 128:
      return code::kRsa1024;
    case 256:
      return code::kRsa2048;
    case 512:
      return code::kRsa4096;
    default:
      return code::kRsa;
  }
}

namespace detail {
std::string base64(const Bytes& bytes) {
  // The buffer holds 4 characters per started 3-byte group plus EVP_EncodeBlock's NUL: 5 bytes
  // give 9, and n = 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}
}  // namespace detail

}  // namespace sigvale::legacy
