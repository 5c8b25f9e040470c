/*
 * Turns numeric result codes into readable text by a linear search of a fixed table of code and
 * text pairs. resultName returns the table's text or null. codeWithName formats the code as eight
 * upper-case hex digits and appends the name in parentheses when the table has one, so error
 * messages can show both.
 */
#include "cli/ResultNames.h"

#include <cstdio>

namespace sigvale::cli {

namespace {

// One table row, pairing a result code with the text shown for it.
struct Named {
  uint32_t code;
  const char* name;
};

// Searched from the top, so if a code appeared twice only its first row would ever be returned. A
// code not listed has no name. The groups follow the code families a user meets, and the order
// within a group does not affect the lookup. Texts may repeat across different codes, as several
// routes report the same condition under their own codes.
constexpr Named kNames[] = {
    {0xFFFFFFFF, "failed, or not found"},
    // The token edition's own failures besides the one above.
    {0xFFFFFFFE, "no token present, or the signature message could not be built or read"},
    {0xFFFFFFFD, "the token holds no application"},
    // Request layer of the core library.
    {0x21010001, "the parameter text is not valid JSON"},
    {0x21010002, "a request field is missing, of the wrong JSON type, or not decodable"},
    {0x21010003, "no such route in this edition of the core library"},
    {0x21010004, "no memory for the answer"},
    {0x21020001, "input is not valid Base64"},
    {0x21020002, "output could not be Base64-encoded"},
    {0x21020003, "input is not valid hexadecimal"},
    {0x21020004, "output could not be hex-encoded"},
    {0x21020005, "no memory for the input"},
    {0x21020006, "unknown data carrier in the type code"},
    {0x21020007, "unsupported encoding in the type code"},
    {0x21020008, "input is not valid UTF-8"},
    {0x21220002, "the message names no key location"},
    {0x21220003, "no recipient of the message matches a certificate here"},
    {0x21220004, "the recipient's key could not decrypt the content key"},
    {0x21220005, "the content could not be decrypted"},
    {0x21230001, "the certificate gives no public key"},
    {0x21240002, "unknown key-generation mode"},
    {0x21240003, "the new key gives no public key"},
    {0x21250001, "the certificate gives no public key"},
    {0x21250002, "no key-pair record for the certificate's key"},
    {0x21250003, "the PKCS#7 message holds no certificate"},
    {0x21260001, "the certificate gives no public key"},
    {0x21270001, "the certificate cannot be decoded"},
    {0x21270002, "the CA certificate cannot be decoded"},
    {0x212D0001, "the provider has no token present"},
    {0x212D0002, "a key handle is already open"},
    {0x212E0001, "no token certificate matches a recipient of the message"},
    {0x212F0001, "unknown key-generation mode"},
    {0x212F0002, "the provider has no token present"},
    {0x212F0003, "no token without certificates is present"},
    // CryptoAPI providers.
    {0x80090003, "bad key"},
    {0x80090005, "bad data"},
    {0x80090006, "invalid signature"},
    {0x80090008, "invalid algorithm specified"},
    {0x80090009, "invalid flags specified"},
    {0x8009000D, "key does not exist"},
    {0x8009000F, "object already exists"},
    {0x80090016, "keyset does not exist"},
    {0x80090017, "provider type not defined"},
    {0x80090019, "keyset not defined"},
    {0x8009001D, "provider library failed to initialize"},
    {0x80090020, "internal error"},
    {0x80090029, "not supported"},
    {0x80092004, "object or property not found"},
    {0x80092005, "object already exists"},
    // Smart-card conditions of token providers.
    {0x8010000C, "no token is present"},
    {0x80100069, "the token was removed"},
    {0x8010006B, "wrong PIN"},
    {0x8010006C, "PIN blocked"},
    {0x8010006F, "the token needs the user PIN"},
    // SKF (GM/T 0016) codes of token libraries.
    {0x0A000001, "SKF: failed"},
    {0x0A000002, "SKF: unknown error"},
    {0x0A000003, "SKF: not supported"},
    {0x0A000004, "SKF: file error"},
    {0x0A000005, "SKF: invalid handle"},
    {0x0A000006, "SKF: invalid parameter"},
    {0x0A000007, "SKF: read error"},
    {0x0A000008, "SKF: write error"},
    {0x0A000009, "SKF: name length error"},
    {0x0A00000A, "SKF: key usage error"},
    {0x0A00000B, "SKF: modulus length error"},
    {0x0A00000C, "SKF: not initialized"},
    {0x0A00000D, "SKF: object error"},
    {0x0A00000E, "SKF: out of memory"},
    {0x0A000010, "SKF: input length error"},
    {0x0A000011, "SKF: input data error"},
    {0x0A000012, "SKF: random generation error"},
    {0x0A000014, "SKF: hash error"},
    {0x0A000015, "SKF: RSA key generation error"},
    {0x0A000016, "SKF: RSA modulus length error"},
    {0x0A000019, "SKF: RSA decryption error"},
    {0x0A00001A, "SKF: hash mismatch"},
    {0x0A00001B, "SKF: key not found"},
    {0x0A00001C, "SKF: certificate not found"},
    {0x0A00001D, "SKF: not exportable"},
    {0x0A000020, "SKF: buffer too small"},
    {0x0A000021, "SKF: key info type error"},
    {0x0A000023, "SKF: device removed"},
    {0x0A000024, "SKF: PIN incorrect"},
    {0x0A000025, "SKF: PIN locked"},
    {0x0A000026, "SKF: PIN invalid"},
    {0x0A000027, "SKF: PIN length out of range"},
    {0x0A00002A, "SKF: user type invalid"},
    {0x0A00002B, "SKF: application name invalid"},
    {0x0A00002C, "SKF: application exists"},
    {0x0A00002D, "SKF: user not logged in"},
    {0x0A00002E, "SKF: application does not exist"},
    {0x0A00002F, "SKF: already exists"},
    {0x0A000030, "SKF: no room"},
    {0x0A000031, "SKF: does not exist"},
    // The core library's own token-layer codes.
    {0x0A010001, "token layer: handle already held"},
    {0x0A010002, "token layer: handle not open"},
    {0x0A010005, "token layer: application not found"},
    {0x0A01000A, "token layer: container not found"},
    {0x0A01000C, "token layer: container exists"},
    {0x0A01000F, "token layer: device not found"},
    {0x0A010011, "token layer: no device listed"},
};

}  // namespace

// Compares every row in order until one matches. The returned pointer is to a string literal in
// static storage, so it stays valid for the life of the program and must not be freed.
const char* resultName(uint32_t code) {
  for (const Named& n : kNames) {
    if (n.code == code) return n.name;
  }
  return nullptr;
}

std::string codeWithName(uint32_t code) {
  // "0x", eight hex digits and the terminator need 11 chars, which fit in the 16 here for any
  // 32-bit code.
  char number[16];
  // %08X pads to eight upper-case digits: code 5 gives "0x00000005".
  std::snprintf(number, sizeof number, "0x%08X", code);
  const char* name = resultName(code);
  // An unknown code gives only the number, without empty parentheses.
  return name ? std::string(number) + " (" + name + ")" : std::string(number);
}

}  // namespace sigvale::cli
