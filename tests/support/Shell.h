#pragma once
// Runs shell commands for tests that use outside tools (the openssl command) as their peer.
#include <string>
#include <vector>

namespace sigvale::test {

struct ShellResult {
  int status = -1;     // exit status, -1 when the shell could not run
  std::string output;  // standard output and standard error together
};

ShellResult runShell(const std::string& command);
// Like runShell, but throws with the command and its output when it fails.
std::string mustRun(const std::string& command);
// Runs a program with arguments (no shell) and waits for it: its exit status, -1 when it did
// not exit normally.
int runProgram(const std::string& exe, const std::vector<std::string>& args);
// Single-quoted for the shell.
std::string shellQuote(const std::string& text);

}  // namespace sigvale::test
