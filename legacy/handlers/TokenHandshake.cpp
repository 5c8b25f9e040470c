#include "legacy/handlers/TokenHandshake.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdio>
#include <vector>

#include "platform/time/LocalTime.h"

namespace sigvale::legacy {

namespace {

constexpr size_t kTimeLen = 14;
constexpr size_t kHalf = 7;

// Two characters per byte; a character with both 0x30 bits set counts as its low four bits, any
// other as its low three bits plus 9 (so '0'-'9', 'a'-'f' and 'A'-'F' all read as expected).
std::vector<uint8_t> decodeHex(const std::string& text) {
  auto nibble = [](unsigned char c) -> uint8_t {
    return (c & 0x30) == 0x30 ? (c & 0x0F) : ((c & 0x07) + 9);
  };
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>((nibble(text[i]) << 4) | (nibble(text[i + 1]) & 0x0F)));
  }
  return out;
}

std::string encodeHex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 0x0F]);
  }
  return out;
}

// SHA-256 of K || v, where v is the challenge's time rebuilt from the first half of `u`.
bool expectedDigest(const HandshakeSecrets& s, const std::string& challenge, const std::string& u,
                    uint8_t (&digest)[SHA256_DIGEST_LENGTH]) {
  const std::vector<uint8_t> code = decodeHex(challenge);
  if (code.size() < kHalf || u.size() < kTimeLen) return false;
  std::string v(kTimeLen, '\0');
  for (size_t i = 0; i < kHalf; ++i) {
    v[i] = u[i];
    v[kHalf + i] = static_cast<char>(s.inverse[code[i]] ^ static_cast<uint8_t>(v[i]));
  }
  const std::string message = s.constant + v;
  SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
  return true;
}

}  // namespace

std::string handshakeNow() {
  platform::SYSTEMTIME st{};
  platform::GetLocalTime(&st);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  return std::string(buf, kTimeLen);
}

std::string handshakeChallenge(const HandshakeSecrets& s, const std::string& t) {
  uint8_t code[kHalf] = {};
  for (size_t i = 0; i < kHalf && t.size() >= kTimeLen; ++i) {
    code[i] = s.table[static_cast<uint8_t>(t[i] ^ t[i + kHalf])];
  }
  return encodeHex(code, kHalf);
}

bool handshakeVerify(const HandshakeSecrets& s, const std::string& challenge, const std::string& response,
                     const std::string& u) {
  uint8_t expected[SHA256_DIGEST_LENGTH];
  if (!expectedDigest(s, challenge, u, expected)) return false;
  const std::vector<uint8_t> got = decodeHex(response);
  return got.size() >= sizeof expected && CRYPTO_memcmp(got.data(), expected, sizeof expected) == 0;
}

}  // namespace sigvale::legacy
