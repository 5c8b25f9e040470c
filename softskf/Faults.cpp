/*
 * Reads the plugged token's "faults" file line by line and returns the code on the first line
 * whose first field equals `entryPoint`. A missing file, or no matching line, yields SAR_OK.
 */
#include "softskf/Faults.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "softskf/TokenStore.h"

namespace softskf {

ULONG injectedFault(const std::string& token, const std::string& entryPoint) {
  std::ifstream in(pluggedDir() + "/" + token + "/faults");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, code;
    if (!(fields >> name >> code) || name != entryPoint) continue;
    // strtoul in base 16 also accepts a leading "0x". A code that does not parse, or parses to
    // zero, becomes SAR_FAIL, so a listed entry point always answers with an error.
    const unsigned long value = std::strtoul(code.c_str(), nullptr, 16);
    return value != 0 ? static_cast<ULONG>(value) : SAR_FAIL;
  }
  return SAR_OK;
}

}  // namespace softskf
