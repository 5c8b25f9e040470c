#pragma once
// The current user's system certificate stores as the legacy handlers read them: a store's
// certificates with the place of their private keys, and the search for one certificate by its
// identifier across a list of stores. Each call opens and closes the stores it uses.
#include <string>
#include <vector>

#include "legacy/pki/CSPPrivateKey.h"
#include "legacy/pki/StoreCertInfo.h"

namespace sigvale::legacy {

// One record per certificate of the store, in the store's order, with certStoreName = storeName.
// A store that does not open gives an empty list.
std::vector<StoreCertInfo> listStoreCerts(const std::u16string& storeName);
// The first certificate whose certID equals certId, searching the stores in order (stores that do
// not open are passed over). False when none has it or the list is empty.
bool findCertById(const std::vector<std::u16string>& storeNames, const std::u16string& certId, StoreCertInfo& out);
// findCertById with the certificate's own identifier.
bool findCert(const std::vector<std::u16string>& storeNames, const Cert& cert, StoreCertInfo& out);

// Opens the private key at the record's key place, with the certificate's public key attached when
// it has one (so the key family and the SM2 identity digest come from the certificate).
bool openRecordKey(const StoreCertInfo& record, CSPPrivateKey& key);

}  // namespace sigvale::legacy
