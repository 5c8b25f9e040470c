/*
 * Opens the record's key place as a CSPPrivateKey. The certificate's public key is attached only
 * after the open succeeds.
 */
#include "legacy/store/RecordKey.h"

namespace sigvale::legacy {

bool openRecordKey(const StoreCertInfo& record, CSPPrivateKey& key) {
  if (!key.open(record.keyStoreName, record.keyStoreType, record.certContainerName, record.certKeySpec)) return false;
  if (const auto pub = record.cert.getPublicKey()) key.attachPublicKey(*pub);
  return true;
}

}  // namespace sigvale::legacy
