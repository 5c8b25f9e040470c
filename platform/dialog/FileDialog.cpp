/*
 * Shows a file dialog by running an external chooser program and turning its output into a path.
 * runFileDialog asks fileChooserProgram for the program and builds zenity-style arguments, using
 * filterArguments to translate the platform filter string. runChooser then forks, runs the program
 * with its standard output on a pipe and collects that output. The output is trimmed of line
 * endings and accepted only as a single line; for an open dialog it must also name an existing
 * regular file.
 */
#include "platform/dialog/FileDialog.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all(path);
  size_t start = 0;
  // Empty PATH entries are skipped, and the last entry is still tested before the missing colon
  // ends the loop.
  while (start <= all.size()) {
    const size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// "desc|*.a;*.b|desc2|*.c|" to zenity's "--file-filter=desc | *.a *.b".
std::vector<std::string> filterArguments(const std::u16string& filter) {
  std::vector<std::string> parts;
  std::string all = text::toU8(filter);
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('|', start);
    parts.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::string> args;
  // Only whole pairs are used: a description without patterns is dropped, and the empty part after
  // a trailing '|' is ignored. For example, "Text|*.txt;*.log|" gives "--file-filter=Text | *.txt
  // *.log".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (auto& c : patterns) {
      if (c == ';') c = ' ';
    }
    args.push_back("--file-filter=" + parts[i] + " | " + patterns);
  }
  return args;
}

// Runs the program with the arguments and collects its standard output; false when it could
// not start or did not exit with 0.
bool runChooser(const std::string& program, const std::vector<std::string>& args, std::string& out) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return false;
  }
  // The child writes into the pipe as its standard output. Exit code 127 means the program could
  // not be run, which the parent treats as a cancel.
  if (pid == 0) {
    ::dup2(pipefd[1], STDOUT_FILENO);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past 65536 bytes is read but dropped, so the pipe keeps draining and the child never
    // blocks on a full pipe.
    if (out.size() < 65536) out.append(buf, static_cast<size_t>(n));
  }
  ::close(pipefd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string fileChooserProgram() {
  // The environment variable wins over the registry value, and an empty value of either counts as
  // unset.
  if (const char* env = std::getenv("SIGVALE_FILE_CHOOSER"); env != nullptr && *env != '\0') return env;
  RegKey k;
  std::u16string value;
  if (k.open(HKEY_CURRENT_USER, u"Software\\Sigvale\\Settings") == ERROR_SUCCESS &&
      k.getString(u"FileChooser", value) == ERROR_SUCCESS && !value.empty()) {
    return text::toU8(value);
  }
  return onPath("zenity") ? "zenity" : std::string();
}

std::u16string runFileDialog(const FileDialogRequest& request) {
  const std::string program = fileChooserProgram();
  if (program.empty()) return {};
  std::vector<std::string> args{"--file-selection", "--title=" + text::toU8(request.title)};
  if (!request.open) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
  }
  for (auto& f : filterArguments(request.filter)) args.push_back(std::move(f));
  std::string out;
  if (!runChooser(program, args, out)) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || out.find('\n') != std::string::npos) return {};
  struct stat st {};
  if (request.open && (::stat(out.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return {};
  return text::toU16(out);
}

}  // namespace sigvale::platform
