#pragma once
// A fresh profile with one token "tokA" (user PIN 11111111, administrator PIN 12345678,
// 6 user tries) and helpers that drive it through the SKF entry points.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/softskf/SkfApi.h"
#include "tests/support/TempProfile.h"

namespace softskf::test {

inline constexpr const char* kUserPin = "11111111";
inline constexpr const char* kSoPin = "12345678";
inline constexpr const char* kApp = "SIGVALE";

// The two-call pattern: size query, then a buffer of exactly that size.
std::vector<char> twoCall(const std::function<ULONG(char*, ULONG*)>& call, ULONG* rv = nullptr);
std::vector<uint8_t> twoCallBytes(const std::function<ULONG(BYTE*, ULONG*)>& call, ULONG* rv = nullptr);

class TokenTest : public ::testing::Test {
 protected:
  void SetUp() override { makeToken("tokA", "SN-A-0001"); }
  void TearDown() override;

  DEVHANDLE connect(const std::string& name = "tokA");
  HAPPLICATION openApp(DEVHANDLE dev);
  // Opens the application and verifies the user PIN.
  HAPPLICATION login(DEVHANDLE dev, const std::string& pin = kUserPin);
  HCONTAINER createContainer(HAPPLICATION app, const std::string& name);
  // A container with a fresh SM2 signature pair; its public key X | Y in `xy` when asked.
  HCONTAINER sm2Container(HAPPLICATION app, const std::string& name, std::vector<uint8_t>* xy = nullptr);
  ULONG verify(HAPPLICATION app, const std::string& pin, ULONG* retry, ULONG type = 1);

  sigvale::test::TempProfile profile_;
  const SkfApi& api_ = skf();
  std::vector<DEVHANDLE> devices_;
};

}  // namespace softskf::test
