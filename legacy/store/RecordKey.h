#pragma once
// The private key of a stored certificate, opened from the key place its record carries.
#include "legacy/pki/CSPPrivateKey.h"
#include "legacy/pki/StoreCertInfo.h"

namespace sigvale::legacy {

// Opens the key at the record's key place, with the certificate's public key attached when it has
// one (so the key family and the SM2 identity digest come from the certificate).
bool openRecordKey(const StoreCertInfo& record, CSPPrivateKey& key);

}  // namespace sigvale::legacy
