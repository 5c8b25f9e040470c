#pragma once
// The stored form of one certificate of a store: the "Blob" value (property elements, the
// certificate among them), and the stored form of the key-provider property.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/certstore/CertStore.h"

namespace sigvale::platform {

struct CertEntry {
  std::vector<uint8_t> der;
  std::map<DWORD, std::vector<uint8_t>> props;  // stored form, keyed by property id
};

std::vector<uint8_t> serializeCertEntry(const CertEntry& entry);
// False for a blob that is cut short or carries no certificate.
bool parseCertEntry(const uint8_t* data, size_t size, CertEntry& out);

std::array<uint8_t, 20> sha1Thumbprint(const std::vector<uint8_t>& der);
std::u16string thumbprintHex(const std::array<uint8_t, 20>& thumb);

// Key-provider property: stored as seven 32-bit words (offset of the container name, offset of the
// provider name, provider type, flags, 0, 0, key spec) and the two NUL-terminated UTF-16LE names.
std::vector<uint8_t> encodeKeyProvInfo(const CRYPT_KEY_PROV_INFO& info);
// Size of the CRYPT_KEY_PROV_INFO plus its strings in one buffer; 0 when `stored` is damaged.
DWORD keyProvInfoBufferSize(const std::vector<uint8_t>& stored);
// Fills `buffer` (keyProvInfoBufferSize bytes, suitably aligned) with a self-contained structure.
bool expandKeyProvInfo(const std::vector<uint8_t>& stored, void* buffer);

}  // namespace sigvale::platform
