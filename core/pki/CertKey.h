#pragma once
// The subject public key of a certificate as a key object.
#include <memory>

#include "core/pki/Cert.h"
#include "core/pki/IPublicKey.h"

namespace sigvale {

// RSAPublicKey for rsaEncryption, SM2PublicKey for id-ecPublicKey on the SM2 curve; null for other
// keys and for key bits that do not load.
std::unique_ptr<IPublicKey> certPublicKey(const Cert& cert);

}  // namespace sigvale
