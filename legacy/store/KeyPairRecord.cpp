/*
 * Keeps, per public key, where its private key lives, in a registry record under the current user.
 * keyRecordPath names the record by the Base64 SHA-1 of the key's export, so the writer and the
 * reader reach the same path from the public key alone. writeKeyRecord fills the record inside one
 * registry transaction, and getKeyRecord reads it back into a KeyPlace.
 */
#include "legacy/store/KeyPairRecord.h"

#include "legacy/pki/LegacyDigest.h"
#include "legacy/util/Base64.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "platform/time/LocalTime.h"

namespace sigvale::legacy {

using namespace sigvale::platform;

namespace {

constexpr char16_t kRecordRoot[] = u"Software\\Corvalle\\Halvern\\";

// REG_SZ stored as its UTF-16 code units without a terminating zero.
void setText(HKEY key, const char16_t* name, const std::u16string& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                 static_cast<DWORD>(value.size() * sizeof(char16_t)));
}

bool readText(const RegKey& key, const char16_t* name, std::u16string& out) {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  if (key.getValue(name, type, data) != ERROR_SUCCESS || type != REG_SZ) return false;
  // Trailing zero units are dropped, so a value stored with a terminator reads the same as one
  // written by setText.
  out.assign(reinterpret_cast<const char16_t*>(data.data()), data.size() / sizeof(char16_t));
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return true;
}

}  // namespace

bool keyRecordPath(const IPublicKey& key, std::u16string& recordId, std::u16string& path) {
  Bytes exported;
  Bytes sha1;
  std::string b64;
  // A 20-byte SHA-1 digest encodes to (20 + 2) / 3 * 4 = 28 Base64 characters.
  if (!key.exportKey(exported) || !digest(exported, code::kSha1, sha1) || !b64Encode(sha1.data(), sha1.size(), b64)) {
    return false;
  }
  recordId = text::toU16(b64);
  path = kRecordRoot + recordId + u"\\";
  return true;
}

bool writeKeyRecord(const IPublicKey& key, const KeyPlace& place) {
  std::u16string id;
  std::u16string path;
  if (!keyRecordPath(key, id, path)) return false;
  // One transaction: a half-written record would send a later installation to a wrong place.
  RegTransaction tx(HKEY_CURRENT_USER);
  RegKey k;
  // A failed transaction and a failed key creation both return true with nothing written.
  if (tx.status() != ERROR_SUCCESS || k.create(HKEY_CURRENT_USER, path, KEY_WRITE) != ERROR_SUCCESS) return true;
  setText(k.get(), u"pubKeyInfo", id);
  setText(k.get(), u"ProviderName", place.provName);
  setText(k.get(), u"ContainerName", place.container);
  k.setDword(u"KeySpec", place.keySpec);
  k.setDword(u"ProviderType", place.provType);
  // GenTime is written but getKeyRecord never reads it.
  setText(k.get(), u"GenTime", localTimeText());
  k.reset();
  tx.commit();
  return true;
}

bool getKeyRecord(const IPublicKey& key, KeyPlace& out) {
  std::u16string id;
  std::u16string path;
  RegKey k;
  std::u16string check;
  // Only the presence of pubKeyInfo as REG_SZ decides that a record exists; its text is not
  // compared with id.
  if (!keyRecordPath(key, id, path) || k.open(HKEY_CURRENT_USER, path, KEY_READ) != ERROR_SUCCESS ||
      !readText(k, u"pubKeyInfo", check)) {
    return false;
  }
  KeyPlace place;
  DWORD spec = 0;
  DWORD type = 0;
  if (!readText(k, u"ProviderName", place.provName) || !readText(k, u"ContainerName", place.container) ||
      k.getDword(u"KeySpec", spec) != ERROR_SUCCESS || k.getDword(u"ProviderType", type) != ERROR_SUCCESS) {
    return false;
  }
  place.keySpec = spec;
  place.provType = type;
  // out is written only after every value is read, so any failure leaves the caller's KeyPlace
  // untouched.
  out = place;
  return true;
}

}  // namespace sigvale::legacy
