#pragma once
// Runs shell commands for tests that use outside tools (the openssl command) as their peer.
#include <string>

namespace sigvale::test {

struct ShellResult {
  int status = -1;     // exit status, -1 when the shell could not run
  std::string output;  // standard output and standard error together
};

ShellResult runShell(const std::string& command);
// Like runShell, but throws with the command and its output when it fails.
std::string mustRun(const std::string& command);
// Single-quoted for the shell.
std::string shellQuote(const std::string& text);

}  // namespace sigvale::test
