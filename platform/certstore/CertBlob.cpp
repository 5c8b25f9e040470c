/*
 * Converts a certificate's in-memory entry to and from the bytes kept in the registry. The Blob
 * value is a run of 12-byte element headers ({id, 1, length}, little-endian), each followed by its
 * bytes. The key-provider property is a 28-byte header of offsets and words followed by UTF-16LE
 * names. The thumbprint helpers give the SHA-1 of the certificate bytes and its upper-case hex
 * form. keyProvInfoBufferSize sizes the buffer that expandKeyProvInfo then fills.
 */
#include "platform/certstore/CertBlob.h"

#include <openssl/sha.h>

#include <cstring>

namespace sigvale::platform {

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kKeyProvHeader = 7 * 4;

// Reads a NUL-terminated UTF-16LE string at `off`; false when it runs past the end.
bool readName(const std::vector<uint8_t>& s, uint32_t off, std::u16string& out) {
  out.clear();
  // Offset 0 marks an absent name and reads as the empty string, so a null name given to
  // encodeKeyProvInfo comes back as an empty one.
  if (off == 0) return true;
  if (off < kKeyProvHeader) return false;
  // Stops one byte short of the end so a final odd byte is never read; reaching the end without a
  // zero unit fails.
  for (size_t i = off; i + 1 < s.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(s[i] | (s[i + 1] << 8));
    if (c == 0) return true;
    out.push_back(c);
  }
  return false;
}

bool decode(const std::vector<uint8_t>& stored, std::u16string& container, std::u16string& prov,
            CRYPT_KEY_PROV_INFO& fixed) {
  if (stored.size() < kKeyProvHeader) return false;
  const uint8_t* p = stored.data();
  if (!readName(stored, getU32(p), container) || !readName(stored, getU32(p + 4), prov)) return false;
  fixed = CRYPT_KEY_PROV_INFO{};
  fixed.dwProvType = getU32(p + 8);
  fixed.dwFlags = getU32(p + 12);
  // Words at 16 and 20 (parameter count and pointer) are skipped; they keep the zero of the
  // value-initialised structure.
  fixed.dwKeySpec = getU32(p + 24);
  return true;
}

}  // namespace

std::vector<uint8_t> serializeCertEntry(const CertEntry& entry) {
  std::vector<uint8_t> out;
  auto element = [&out](DWORD id, const std::vector<uint8_t>& bytes) {
    putU32(out, id);
    putU32(out, 1);
    putU32(out, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  for (const auto& [id, bytes] : entry.props) {
    // The certificate is written once from der and the SHA-1 hash is recomputed on load, so copies
    // of either in props are dropped.
    if (id != CERT_CERT_PROP_ID && id != CERT_SHA1_HASH_PROP_ID) element(id, bytes);
  }
  element(CERT_CERT_PROP_ID, entry.der);  // last, as the platform writes it
  return out;
}

bool parseCertEntry(const uint8_t* data, size_t size, CertEntry& out) {
  out = CertEntry{};
  size_t pos = 0;
  bool haveCert = false;
  while (pos < size) {
    // Each element needs a full 12-byte header; the middle word is not checked. Example: one
    // 3-byte element spans 15 bytes, so size 15 parses and size 14 fails the length check.
    if (size - pos < 12) return false;
    const DWORD id = getU32(data + pos);
    const uint32_t len = getU32(data + pos + 8);
    pos += 12;
    if (len > size - pos) return false;
    std::vector<uint8_t> bytes(data + pos, data + pos + len);
    pos += len;
    if (id == CERT_CERT_PROP_ID) {
      out.der = std::move(bytes);
      haveCert = true;
    } else {
      out.props[id] = std::move(bytes);
    }
  }
  return haveCert && !out.der.empty();
}

std::array<uint8_t, 20> sha1Thumbprint(const std::vector<uint8_t>& der) {
  std::array<uint8_t, 20> t{};
  SHA1(der.data(), der.size(), t.data());
  return t;
}

std::u16string thumbprintHex(const std::array<uint8_t, 20>& thumb) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string s;
  for (uint8_t b : thumb) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

std::vector<uint8_t> encodeKeyProvInfo(const CRYPT_KEY_PROV_INFO& info) {
  std::vector<uint8_t> names;
  auto addName = [&names](const char16_t* s) -> uint32_t {
    if (s == nullptr) return 0;
    // Offsets count from the start of the stored value, so the first name sits at 28; a container
    // name "ab" takes 6 bytes (two units and a zero), putting the provider name at 34.
    const auto off = static_cast<uint32_t>(kKeyProvHeader + names.size());
    for (; *s; ++s) {
      names.push_back(static_cast<uint8_t>(*s & 0xFF));
      names.push_back(static_cast<uint8_t>(*s >> 8));
    }
    names.insert(names.end(), {0, 0});
    return off;
  };
  const uint32_t offContainer = addName(info.pwszContainerName);
  const uint32_t offProv = addName(info.pwszProvName);
  std::vector<uint8_t> out;
  for (uint32_t v : {offContainer, offProv, info.dwProvType, info.dwFlags, 0u, 0u, info.dwKeySpec}) putU32(out, v);
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

DWORD keyProvInfoBufferSize(const std::vector<uint8_t>& stored) {
  std::u16string container, prov;
  CRYPT_KEY_PROV_INFO fixed;
  if (!decode(stored, container, prov, fixed)) return 0;
  return static_cast<DWORD>(sizeof(CRYPT_KEY_PROV_INFO) + (container.size() + 1 + prov.size() + 1) * sizeof(char16_t));
}

bool expandKeyProvInfo(const std::vector<uint8_t>& stored, void* buffer) {
  std::u16string container, prov;
  CRYPT_KEY_PROV_INFO info;
  if (!decode(stored, container, prov, info)) return false;
  auto* base = static_cast<uint8_t*>(buffer);
  auto* strings = reinterpret_cast<char16_t*>(base + sizeof(CRYPT_KEY_PROV_INFO));
  // Strings go right after the structure and the pointers aim into the caller's buffer, so the
  // result lives as long as that buffer; the filled structure is copied in last.
  std::memcpy(strings, container.c_str(), (container.size() + 1) * sizeof(char16_t));
  info.pwszContainerName = strings;
  strings += container.size() + 1;
  std::memcpy(strings, prov.c_str(), (prov.size() + 1) * sizeof(char16_t));
  info.pwszProvName = strings;
  std::memcpy(base, &info, sizeof info);
  return true;
}

}  // namespace sigvale::platform
