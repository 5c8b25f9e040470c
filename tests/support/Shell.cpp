#include "tests/support/Shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

namespace sigvale::test {

ShellResult runShell(const std::string& command) {
  ShellResult result;
  const std::string full = "( " + command + " ) 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
  const int status = pclose(pipe);
  result.status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string mustRun(const std::string& command) {
  ShellResult r = runShell(command);
  if (r.status != 0) {
    throw std::runtime_error("command failed (" + std::to_string(r.status) + "): " + command + "\n" + r.output);
  }
  return r.output;
}

std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace sigvale::test
