/*
 * clone copies a key by a round trip: exportKey's encoding is loaded into a new SM2PublicKey or
 * RSAPublicKey chosen by getAlg, so an empty key gives null.
 */
#include "legacy/pki/PublicKey.h"

#include "legacy/pki/RSAPublicKey.h"
#include "legacy/pki/SM2PublicKey.h"

namespace sigvale::legacy {

std::unique_ptr<IPublicKey> IPublicKey::clone() const {
  Bytes enc;
  if (!exportKey(enc)) return nullptr;
  std::unique_ptr<IPublicKey> copy;
  if (getAlg() == code::kSm2)
    copy = std::make_unique<SM2PublicKey>();
  else
    copy = std::make_unique<RSAPublicKey>();
  if (!copy->load(enc)) return nullptr;
  return copy;
}

}  // namespace sigvale::legacy
