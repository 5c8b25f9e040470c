#pragma once
// Readable names of the result codes a user of the tool meets: the core library's request-layer
// codes, the CryptoAPI and smart-card codes of the providers, and the SKF codes of tokens.
#include <cstdint>
#include <string>

namespace sigvale::cli {

// The name of a known code, or null.
const char* resultName(uint32_t code);
// "0x8009000F (object already exists)", or just the number for an unknown code.
std::string codeWithName(uint32_t code);

}  // namespace sigvale::cli
