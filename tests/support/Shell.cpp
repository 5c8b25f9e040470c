/*
 * Three ways to run outside tools. runProgram forks and execs a program directly, with no shell.
 * runShell runs a command line through popen and captures its output, and mustRun turns a nonzero
 * runShell status into an exception. shellQuote wraps text so the shell reads it as one word.
 */
#include "tests/support/Shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace sigvale::test {

int runProgram(const std::string& exe, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails; 127 is the status a shell uses for a command it cannot run.
    _exit(127);
  }
  int status = 0;
  // A failed fork, a failed wait and an abnormal exit all give -1.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ShellResult runShell(const std::string& command) {
  ShellResult result;
  // The subshell merges stderr into the pipe, so output holds both streams in the order they were
  // written.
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
      // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace sigvale::test
