#pragma once
// Software tokens, a scripted PIN dialog and registry entries for the SKF tests. Tokens are made
// with softskf-tool in the test's own profile; the PIN dialog (kelui) talks to a pinentry
// stand-in whose answer the test chooses.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

inline constexpr const char* kUserPin = "11111111";

std::string binDir();
std::string softskfPath();

// A plugged token with the application "SIGVALE" and the user PIN kUserPin (6 tries).
void makeToken(const std::string& name, const std::string& serial);
void unplugToken(const std::string& name);
void plugToken(const std::string& name);
// Makes the token answer `code` to every call of the SKF entry point (an empty name removes the fault).
void injectFault(const std::string& name, const std::string& entryPoint, uint32_t code = 0);

// Registry value under the CryptoAPI provider key `provider` (REG_SZ unless told).
void setProviderValue(const std::u16string& provider, const std::u16string& valueName, const std::u16string& value,
                      uint32_t type = 1);

// The pinentry stand-in the dialog library runs; it answers every GETPIN as last told.
class PinProgram {
 public:
  explicit PinProgram(const TempProfile& profile);
  ~PinProgram();
  void answer(const std::string& pin);
  void cancel();
  // How many times a PIN was asked for so far.
  int asked() const;

 private:
  std::string log_;
};

// PEM text of a DER certificate request.
std::string csrPem(const std::string& b64);

// The CA side of dual-certificate enrolment for an SM2 encryption key (PEM file): a fresh
// 16-byte key, the private key SM4-ECB encrypted under it, and that key SM2-encrypted to the
// signature public key (65-byte point) as raw x || y || hash || cipher.
struct EnvelopedEncKey {
  BinData encSymmKey;
  BinData encPrivateKey;
};
EnvelopedEncKey envelopeEncKey(const std::string& encKeyPem, const BinData& signPoint);

}  // namespace sigvale::test
