#pragma once
// The current user's system certificate stores as the legacy handlers use them: listing a store
// with the key place of each certificate, finding a certificate by its identifier (SHA-256 of the
// DER bytes), deleting one, adding certificates, and listing the installed providers. Every call
// opens and closes the stores it uses; nothing is kept between requests.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/pki/StoreCertInfo.h"

namespace sigvale::legacy {

// An installed cryptographic provider as the provider enumeration reports it.
struct CspDevInfo {
  std::u16string name;
  uint32_t type = 0;
};

// The place of a private key: what the key-provider property of a stored certificate holds.
struct KeyPlace {
  std::u16string provName;
  uint32_t provType = 0;
  std::u16string container;
  uint32_t keySpec = 0;
};

// One record per certificate in enumeration order; a store that does not open gives none.
void listStoreCerts(const std::u16string& storeName, std::vector<StoreCertInfo>& out);
// The first certificate with this identifier, searching the stores in order (stores that do not
// open are passed over).
bool findCertById(const std::vector<std::u16string>& storeNames, const std::u16string& certId, StoreCertInfo& out);
bool findCert(const std::vector<std::u16string>& storeNames, const Cert& cert, StoreCertInfo& out);
// Deletes the record's certificate from the store; true only when a certificate was deleted.
// The key container named by its key-provider property is kept whatever withKey says.
bool deleteCert(const std::u16string& storeName, const StoreCertInfo& record, bool withKey);
// False when the enumeration ended with an unexpected error.
bool listProviders(std::vector<CspDevInfo>& out);

// Adds the certificate to the store (created when missing) linked to its key, replacing an
// existing copy; false when the store does not open or the certificate cannot be stored.
bool addCertWithKey(const std::u16string& storeName, const Cert& cert, const KeyPlace& key);
// Adds a certificate without a key link, keeping an existing copy.
bool addCertKeepExisting(const std::u16string& storeName, const Cert& cert);

// The record a certificate makes when it is in no store: its identifier and no key place.
StoreCertInfo recordOf(const Cert& cert);

}  // namespace sigvale::legacy
