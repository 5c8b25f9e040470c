#pragma once
// The key-pair record of the legacy server: written under HKEY_CURRENT_USER
// "Software\Corvalle\Halvern\<id>\" when a key pair is made for a certificate request, so that
// the installation of the issued certificate finds the key's container from the public key alone.
// <id> is the Base64 SHA-1 digest of the public key's export (28 characters).
#include <cstdint>
#include <string>

#include "legacy/pki/PublicKey.h"
#include "legacy/store/StoreAccess.h"

namespace sigvale::legacy {

// The record's registry path below HKEY_CURRENT_USER; false when the key cannot be exported.
bool keyRecordPath(const IPublicKey& key, std::u16string& recordId, std::u16string& path);

// Writes all values or none. False only when the public key cannot be exported (registry
// failures are not reported: the request answer does not depend on them).
bool writeKeyRecord(const IPublicKey& key, const KeyPlace& place);
// False when the key has no record ("pubKeyInfo" cannot be read) or a value is of the wrong type.
bool getKeyRecord(const IPublicKey& key, KeyPlace& out);

}  // namespace sigvale::legacy
