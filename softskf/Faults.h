#pragma once
// Faults a test can make a token show: the token folder's file "faults" lists entry-point
// names, each followed by the code that call is to answer (hexadecimal), one per line, e.g.
//   SKF_OpenApplication 0x0A000006
// A token without that file behaves normally. Real tokens fail in ways a folder on disk never
// does (a card that stops answering, a damaged application), and callers must be tested
// against those answers too.
#include <string>

#include "softskf/SkfTypes.h"

namespace softskf {

// The code `entryPoint` must answer on the plugged token `token`, or SAR_OK.
ULONG injectedFault(const std::string& token, const std::string& entryPoint);

}  // namespace softskf
