/*
 * Stores and reads the key-pair record, a registry key under the current user named by the Base64
 * SHA-256 of a public key's encoding. saveRegStub writes the provider name, container, key spec,
 * provider type and generation time inside a registry transaction. getRegStub recomputes the same
 * path from a public key and reads those values back into a PriKeyInfo. The local helpers wrap the
 * registry calls, map each failure to its own result code, and handle DWORDs as explicit
 * little-endian bytes.
 */
#include "core/csp/KeyPairRecord.h"

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Digest.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "platform/time/LocalTime.h"

namespace sigvale {

using namespace platform;

namespace {

constexpr char16_t kRecordRoot[] = u"Software\\Corvalle\\Halvern\\";
// Hash algorithm identifier passed to digest when naming the record.
constexpr uint32_t kHashSha256 = 0x32;

// Any registry error collapses into kRegistryWriteFailed; the byte count is narrowed to DWORD.
uint32_t writeValue(HKEY key, const char16_t* name, DWORD type, const void* data, size_t size) {
  return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
                 ERROR_SUCCESS
             ? rc::kOk
             : rc::kRegistryWriteFailed;
}

// REG_SZ without the terminating zero in the stored length.
uint32_t writeString(HKEY key, const char16_t* name, const std::u16string& value) {
  return writeValue(key, name, REG_SZ, value.data(), value.size() * sizeof(char16_t));
}

uint32_t writeDword(HKEY key, const char16_t* name, DWORD value) {
  // Bytes are laid out little-endian by hand, so the stored value does not depend on host byte
  // order; for example, 2 is stored as 02 00 00 00.
  const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return writeValue(key, name, REG_DWORD, le, sizeof le);
}

uint32_t readString(const RegKey& key, const char16_t* name, std::u16string& out) {
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks only for the type and size; the second reads into a buffer of exactly
  // that size.
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return rc::kRegistryStringSizeFailed;
  }
  if (type != REG_SZ) return rc::kRegistryWrongType;
  std::vector<uint8_t> data(size);
  if (RegQueryValueExW(key.get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
    return rc::kRegistryReadFailed;
  }
  // The size is in bytes, so it is divided by two to get UTF-16 units, dropping an odd trailing
  // byte; terminating zeros stored with the value are then stripped.
  out.assign(reinterpret_cast<const char16_t*>(data.data()), size / sizeof(char16_t));
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return rc::kOk;
}

uint32_t readDword(const RegKey& key, const char16_t* name, uint32_t& out) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return rc::kRegistryOpenFailed;
  }
  // A DWORD must be exactly four bytes; any other type or size is rejected before reading.
  if (type != REG_DWORD || size != 4) return rc::kRegistryWrongType;
  uint8_t le[4] = {};
  if (RegQueryValueExW(key.get(), name, nullptr, &type, le, &size) != ERROR_SUCCESS) return rc::kRegistryReadFailed;
  // le[3] is widened before the 24-bit shift so the top byte is not shifted into the sign bit of
  // an int.
  out = le[0] | (le[1] << 8) | (le[2] << 16) | (static_cast<uint32_t>(le[3]) << 24);
  return rc::kOk;
}

}  // namespace

// Returns the encoder's or digest's own code on failure; on success, recordName is the Base64 text
// and path is the root, then the name, then a trailing backslash.
uint32_t keyPairRecordPath(const IPublicKey& key, std::u16string& recordName, std::u16string& path) {
  BinData enc;
  uint32_t code = key.getEncode(enc);
  if (code != rc::kOk) return code;
  BinData hash;
  code = digest(enc, kHashSha256, hash);
  if (code != rc::kOk) return code;
  recordName = text::toU16(b64Encode(hash));
  path = std::u16string(kRecordRoot) + recordName + u"\\";
  return rc::kOk;
}

uint32_t saveRegStub(const IPublicKey& key, const std::u16string& provName, uint32_t provType,
                     const std::u16string& container, uint32_t keySpec) {
  std::u16string name;
  std::u16string path;
  uint32_t code = keyPairRecordPath(key, name, path);
  if (code != rc::kOk) return code;
  // All values or none: a half-written record would send a later installation to a wrong place.
  RegTransaction tx(HKEY_CURRENT_USER);
  if (tx.status() != ERROR_SUCCESS) return rc::kRegistryCreateFailed;
  RegKey k;
  if (k.create(HKEY_CURRENT_USER, path, KEY_WRITE) != ERROR_SUCCESS) return rc::kRegistryCreateFailed;
  // pubKeyInfo holds the record name itself; getRegStub only checks that this value can be read,
  // as the marker that a record exists.
  code = writeString(k.get(), u"pubKeyInfo", name);
  if (code == rc::kOk) code = writeString(k.get(), u"ProviderName", provName);
  if (code == rc::kOk) code = writeString(k.get(), u"ContainerName", container);
  if (code == rc::kOk) code = writeDword(k.get(), u"KeySpec", keySpec);
  if (code == rc::kOk) code = writeDword(k.get(), u"ProviderType", provType);
  if (code == rc::kOk) code = writeString(k.get(), u"GenTime", localTimeText());
  k.reset();
  // The commit is attempted only when every write succeeded; otherwise the first failing write's
  // code is returned.
  if (code == rc::kOk && tx.commit() != ERROR_SUCCESS) code = rc::kRegistryWriteFailed;
  return code;
}

uint32_t getRegStub(const IPublicKey& key, PriKeyInfo& out) {
  std::u16string name;
  std::u16string path;
  uint32_t code = keyPairRecordPath(key, name, path);
  if (code != rc::kOk) return code;
  RegKey k;
  std::u16string check;
  // A missing key and a missing pubKeyInfo value both mean there is no record; the reads below
  // return their own codes instead.
  if (k.open(HKEY_CURRENT_USER, path, KEY_READ) != ERROR_SUCCESS || readString(k, u"pubKeyInfo", check) != rc::kOk) {
    return rc::kInstallNoKeyPairRecord;
  }
  PriKeyInfo info;
  uint32_t keySpec = 0;
  code = readString(k, u"ProviderName", info.providerName);
  if (code == rc::kOk) code = readString(k, u"ContainerName", info.containerName);
  if (code == rc::kOk) code = readDword(k, u"ProviderType", info.providerType);
  if (code == rc::kOk) code = readDword(k, u"KeySpec", keySpec);
  if (code != rc::kOk) return code;
  // Only a stored KeySpec of 2 gives a signature key, and any other value gives isSignKey false;
  // out is assigned only after every read succeeded, so on failure the caller's value is left
  // unchanged.
  info.isSignKey = keySpec == 2;
  info.providerDevType = kKeyHolderCsp;
  out = info;
  return rc::kOk;
}

}  // namespace sigvale
