#pragma once
// The key-pair record: written in the current user's registry when a key pair is generated for a
// certificate request, it lets the installation of the issued certificate find the key's
// container from the public key alone. Records are named by the Base64 SHA-256 of the public
// key's encoding and are never deleted by the library.
#include <cstdint>
#include <string>

#include "core/pki/CertAndKeyInfo.h"
#include "core/pki/IPublicKey.h"

namespace sigvale {

// The registry path of the record for a public key (below HKEY_CURRENT_USER).
uint32_t keyPairRecordPath(const IPublicKey& key, std::u16string& recordName, std::u16string& path);

uint32_t saveRegStub(const IPublicKey& key, const std::u16string& provName, uint32_t provType,
                     const std::u16string& container, uint32_t keySpec);
// 0x21250002 when the public key has no record.
uint32_t getRegStub(const IPublicKey& key, PriKeyInfo& out);

}  // namespace sigvale
