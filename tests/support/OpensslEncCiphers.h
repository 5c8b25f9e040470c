#pragma once
// The symmetric cipher codes the `openssl enc` command knows, with its names for them and the
// key and IV lengths it takes, for tests that use the command as the peer.
#include <cstddef>
#include <cstdint>

namespace sigvale::test {

struct OpensslCipherRow {
  uint32_t code;
  const char* opensslName;
  size_t keyLen;
  size_t ivLen;
};

inline constexpr OpensslCipherRow kOpensslCiphers[] = {
    {0x41, "sm4-ecb", 16, 0},      {0x42, "sm4-ecb", 16, 0},      {0x43, "des-cbc", 8, 8},
    {0x44, "des-ede3-cbc", 24, 8}, {0x45, "aes-128-cbc", 16, 16}, {0x46, "rc4", 16, 0},
};

}  // namespace sigvale::test
