/*
 * Creates, stores and reads the handshake secrets held under one machine-wide registry key.
 * makeHandshakeSecrets draws a uniformly shuffled byte table, its inverse and a 16-digit constant
 * from the OpenSSL generator. ensureHandshakeSecrets writes only the values that are absent,
 * inside a registry transaction that is committed after every write has succeeded.
 * loadHandshakeSecrets reads all three back and rejects any value that fails the size, inverse or
 * digit checks.
 */
#include "legacy/util/HandshakeSecrets.h"

#include <openssl/rand.h>

#include <algorithm>
#include <vector>

#include "platform/crypto/CryptoApi.h"
#include "platform/registry/Registry.h"

namespace sigvale::legacy {

using namespace platform;

namespace {

constexpr char16_t kTableValue[] = u"Table";
constexpr char16_t kInverseValue[] = u"InverseTable";
constexpr char16_t kConstantValue[] = u"Constant";
constexpr size_t kConstantDigits = 16;

// A uniform draw below `bound` (bound <= 256) by rejection, so that no value is favoured.
bool randomBelow(uint32_t bound, uint32_t& out) {
  // The largest multiple of bound not above 65536. Two random bytes give 0..65535, and only draws
  // below this limit are kept, so each remainder occurs equally often. For bound 10 the limit is
  // 65530 and each digit comes from 6553 values; for bound 256 nothing is rejected.
  const uint32_t limit = 65536 - 65536 % bound;
  for (;;) {
    uint8_t b[2];
    if (RAND_bytes(b, sizeof b) != 1) return false;
    const uint32_t v = (uint32_t(b[0]) << 8) | b[1];
    if (v < limit) {
      out = v % bound;
      return true;
    }
  }
}

bool isDigits(const std::string& s) {
  if (s.size() != kConstantDigits) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool copy256(const std::vector<uint8_t>& in, std::array<uint8_t, 256>& out) {
  if (in.size() != out.size()) return false;
  std::copy(in.begin(), in.end(), out.begin());
  return true;
}

}  // namespace

bool makeHandshakeSecrets(HandshakeSecrets& out) {
  for (size_t i = 0; i < 256; ++i) out.table[i] = static_cast<uint8_t>(i);
  // Each position from 255 down to 1 swaps with a uniform index in 0..i, which gives every
  // permutation the same chance.
  for (uint32_t i = 255; i > 0; --i) {  // Fisher-Yates
    uint32_t j = 0;
    if (!randomBelow(i + 1, j)) return false;
    std::swap(out.table[i], out.table[j]);
  }
  // Writing table[i] = v puts i at inverse[v], so inverse undoes table.
  for (size_t i = 0; i < 256; ++i) out.inverse[out.table[i]] = static_cast<uint8_t>(i);
  out.constant.clear();
  for (size_t i = 0; i < kConstantDigits; ++i) {
    uint32_t d = 0;
    if (!randomBelow(10, d)) return false;
    out.constant.push_back(static_cast<char>('0' + d));
  }
  return true;
}

platform::DWORD ensureHandshakeSecrets() {
  RegTransaction tx(HKEY_LOCAL_MACHINE);
  if (tx.status() != ERROR_SUCCESS) return static_cast<DWORD>(tx.status());
  RegKey key;
  if (const LSTATUS s = key.create(HKEY_LOCAL_MACHINE, kHandshakeKey); s != ERROR_SUCCESS) return static_cast<DWORD>(s);
  DWORD type = REG_NONE;
  std::vector<uint8_t> table, inverse, constant;
  // The three reads are independent, and each is tested only for presence, not for size or
  // content.
  const bool hasTable = key.getValue(kTableValue, type, table) == ERROR_SUCCESS;
  const bool hasInverse = key.getValue(kInverseValue, type, inverse) == ERROR_SUCCESS;
  const bool hasConstant = key.getValue(kConstantValue, type, constant) == ERROR_SUCCESS;
  if (hasTable && hasInverse && hasConstant) return ERROR_SUCCESS;  // damaged ones are not replaced

  // Absent values are made; a table or inverse that is there decides the other one.
  HandshakeSecrets fresh;
  if (!makeHandshakeSecrets(fresh)) return NTE_FAIL;
  if (hasTable || hasInverse) {
    std::array<uint8_t, 256> given{};
    std::array<bool, 256> seen{};
    // A present value of the wrong length ends the call with success and nothing written, as a
    // repeated byte does below. In that case even an absent constant stays absent.
    if (!copy256(hasTable ? table : inverse, given)) return ERROR_SUCCESS;
    for (uint8_t b : given) {
      if (seen[b]) return ERROR_SUCCESS;  // not a permutation: left for an administrator
      seen[b] = true;
    }
    // This inverts the present value over the fresh random one. With a table where table[0] is 7,
    // inverse[7] becomes 0; with an inverse, table[inverse[i]] becomes i.
    for (size_t i = 0; i < 256; ++i) (hasTable ? fresh.inverse[given[i]] : fresh.table[given[i]]) = uint8_t(i);
  }
  LSTATUS s = ERROR_SUCCESS;
  if (!hasTable) s = key.setBinary(kTableValue, fresh.table.data(), fresh.table.size());
  if (s == ERROR_SUCCESS && !hasInverse) s = key.setBinary(kInverseValue, fresh.inverse.data(), fresh.inverse.size());
  if (s == ERROR_SUCCESS && !hasConstant) {
    s = key.setString(kConstantValue, std::u16string(fresh.constant.begin(), fresh.constant.end()));
  }
  // The transaction is committed only after every needed write has succeeded; otherwise the first
  // failing write's status is returned without a commit.
  if (s == ERROR_SUCCESS) s = tx.commit();
  return static_cast<DWORD>(s);
}

bool loadHandshakeSecrets(HandshakeSecrets& out) {
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kHandshakeKey) != ERROR_SUCCESS) return false;
  std::vector<uint8_t> table, inverse;
  std::u16string constant;
  if (key.getBinary(kTableValue, table) != ERROR_SUCCESS || key.getBinary(kInverseValue, inverse) != ERROR_SUCCESS ||
      key.getString(kConstantValue, constant) != ERROR_SUCCESS) {
    return false;
  }
  // Both values must be exactly 256 bytes before the loop below indexes them.
  if (!copy256(table, out.table) || !copy256(inverse, out.inverse)) return false;
  for (size_t i = 0; i < 256; ++i) {
    if (out.inverse[out.table[i]] != i) return false;  // also proves the table is a permutation
  }
  out.constant.clear();
  for (char16_t c : constant) {
    // Any unit above 0x7F fails, so narrowing each one to char is exact. isDigits then requires
    // exactly 16 characters, all '0' to '9'.
    if (c > 0x7F) return false;
    out.constant.push_back(static_cast<char>(c));
  }
  return isDigits(out.constant);
}

}  // namespace sigvale::legacy
