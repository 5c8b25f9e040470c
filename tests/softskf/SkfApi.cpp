/*
 * Loads softskf.so from the build directory with dlopen and fills SkfApi's function pointers by
 * name, so tests call the token the way a vendor-library user does. skf() loads the library once
 * for the process and hands out the same instance. runTool runs softskf-tool, capturing its
 * stdout. makeToken uses it to create tokens, and splitNames parses the NUL-separated name lists
 * that the enumerate calls return.
 */
#include "tests/softskf/SkfApi.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace softskf::test {


bool SkfApi::load(std::string& error) {
  std::string path = std::string(SIGVALE_BIN_DIR) + "/softskf.so";
  // RTLD_NOW resolves all symbols at load, so unresolved dependencies fail here. RTLD_LOCAL keeps
  // the library's symbols out of the global scope.
  lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    error = dlerror();
    return false;
  }
// Casts each dlsym result to the matching member's pointer type. Loading stops at the first
// missing name and reports it.
#define BIND(name)                                                    \
  name = reinterpret_cast<decltype(name)>(dlsym(lib, #name));         \
  if (!name) {                                                        \
    error = "missing " #name;                                         \
    return false;                                                     \
  }
  BIND(SKF_EnumDev) BIND(SKF_ConnectDev) BIND(SKF_DisConnectDev) BIND(SKF_GetDevState) BIND(SKF_GetDevInfo)
  BIND(SKF_EnumApplication) BIND(SKF_OpenApplication) BIND(SKF_VerifyPIN) BIND(SKF_ChangePIN)
  BIND(SKF_UnblockPIN) BIND(SKF_GetPINInfo) BIND(SKF_ClearSecureState) BIND(SKF_EnumContainer)
  BIND(SKF_CreateContainer) BIND(SKF_OpenContainer) BIND(SKF_DeleteContainer) BIND(SKF_GetContainerType)
  BIND(SKF_GenECCKeyPair) BIND(SKF_GenRSAKeyPair) BIND(SKF_ImportECCKeyPair) BIND(SKF_ExportPublicKey)
  BIND(SKF_ImportCertificate) BIND(SKF_ExportCertificate) BIND(SKF_ECCSignData) BIND(SKF_ECCVerify)
  BIND(SKF_ExtECCEncrypt) BIND(SKF_RSASignData) BIND(SKF_PrvKeyDecrypt)
#undef BIND
  return true;
}

const SkfApi& skf() {
  // A function-local static is initialised once, even across threads. If load throws, the next
  // call tries again.
  static SkfApi* api = [] {
    auto* a = new SkfApi;
    std::string error;
    if (!a->load(error)) throw std::runtime_error("cannot load softskf.so: " + error);
    return a;
  }();
  return *api;
}

int runTool(const std::vector<std::string>& args, std::string* out) {
  std::string tool = std::string(SIGVALE_BIN_DIR) + "/softskf-tool";
  std::vector<char*> argv{const_cast<char*>(tool.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's stdout goes into the pipe, and the child does not keep the read end.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must close its copy of the write end, or read would never see end-of-file.
  close(pipefd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  // A failed spawn returns -1 only after the pipe has been drained and closed.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  // A tool killed by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void makeToken(const std::string& name, const std::string& serial, const std::string& userPin,
               const std::string& soPin, unsigned userRetry, unsigned kdfIterations) {
  int rc = runTool({"init", "--token", name, "--serial", serial, "--label", "label of " + name, "--user-pin",
                    userPin, "--so-pin", soPin, "--user-retry", std::to_string(userRetry), "--kdf-iterations",
                    std::to_string(kdfIterations)});
  if (rc != 0) throw std::runtime_error("softskf-tool init failed for " + name);
}

std::vector<std::string> splitNames(const std::vector<char>& list) {
  std::vector<std::string> names;
  size_t i = 0;
  // Stops at the first empty name or at the end of the buffer. For example, "a\0bc\0\0" gives
  // {"a", "bc"}.
  while (i < list.size() && list[i] != '\0') {
    std::string n(&list[i]);
    names.push_back(n);
    i += n.size() + 1;
  }
  return names;
}

}  // namespace softskf::test
