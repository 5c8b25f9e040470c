/*
 * Activates a class for a native client. Text is resolved to a CLSID, and the class's registered
 * server executable is looked up. tryConnect tries the port of a running server, then the port in
 * that server's settings. Only when neither answers is the executable launched with -Embedding.
 * createInstance then polls every 20 ms until the run file shows a port and a connection succeeds,
 * or until the start timeout passes.
 */
#include "platform/objsrv/Activation.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/objsrv/Registration.h"
#include "platform/objsrv/RunFile.h"
#include "platform/objsrv/ServerSettings.h"

namespace sigvale::platform::objsrv {

namespace {

// Starts the server detached (its own session, no terminal, stdio on /dev/null), with the
// switch COM passes to servers it starts. The intermediate child is reaped here, so the
// server never becomes this process's zombie.
bool startServer(const std::string& exe, std::string& why) {
  if (access(exe.c_str(), X_OK) != 0) {
    why = "the server " + exe + " cannot be run";
    return false;
  }
  const char* argv[] = {exe.c_str(), "-Embedding", nullptr};
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = fork();
  if (child < 0) {
    if (devnull >= 0) close(devnull);
    why = "fork failed";
    return false;
  }
  // Double fork: the child starts a new session and exits at once, so the grandchild that execs is
  // not this process's child. The waitpid below therefore returns quickly, and an exec failure
  // only shows up later as the start timeout.
  if (child == 0) {
    setsid();
    if (fork() != 0) _exit(0);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // Closes descriptors 3 to 1023 so the server inherits none of the client's sockets or files; 0
    // to 2 already point at /dev/null.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  if (devnull >= 0) close(devnull);
  int status = 0;
  waitpid(child, &status, 0);
  return true;
}

// With no slash, rfind gives npos and npos + 1 wraps to 0, so "srv" stays "srv"; "/opt/a/srv"
// gives "srv".
std::string serverNameOf(const std::string& exe) { return exe.substr(exe.rfind('/') + 1); }

HRESULT tryConnect(const Guid& clsid, const std::string& exe, std::unique_ptr<ObjectConnection>& out,
                   std::string& why) {
  std::vector<uint16_t> ports;
  if (auto p = runningPort(clsid)) ports.push_back(*p);
  // A server a service manager listens for has no record until its first start.
  const ServerSettings s = loadServerSettings(serverNameOf(exe), ServerSettings{});
  if (s.port != 0) ports.push_back(s.port);
  HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
  for (uint16_t port : ports) {
    hr = ObjectConnection::connect(port, clsid.upper(), out, why);
    // Class not registered means a server answered but does not serve this class, so trying
    // another port or starting the server cannot help.
    if (succeeded(hr) || hr == REGDB_E_CLASSNOTREG) return hr;
  }
  return hr;
}

}  // namespace

HRESULT createInstance(const Guid& clsid, std::unique_ptr<ObjectConnection>& out, std::string& why,
                       const ActivationOptions& options) {
  const auto exe = localServerOf(clsid);
  if (!exe) {
    why = "class " + clsid.upper() + " is not registered";
    return REGDB_E_CLASSNOTREG;
  }
  HRESULT hr = tryConnect(clsid, *exe, out, why);
  if (succeeded(hr) || hr == REGDB_E_CLASSNOTREG) return hr;
  if (!startServer(*exe, why)) return CO_E_SERVER_EXEC_FAILURE;
  const auto deadline = std::chrono::steady_clock::now() + options.startTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Until the started server records its port there is nothing to connect to, so tryConnect is
    // skipped for this round.
    if (!runningPort(clsid)) continue;
    hr = tryConnect(clsid, *exe, out, why);
    if (succeeded(hr)) return hr;
  }
  why = "the server " + *exe + " did not start in time";
  return CO_E_SERVER_EXEC_FAILURE;
}

HRESULT createInstance(std::string_view clsidOrProgId, std::unique_ptr<ObjectConnection>& out, std::string& why,
                       const ActivationOptions& options) {
  auto clsid = Guid::parse(clsidOrProgId);
  if (!clsid) clsid = classOfProgId(clsidOrProgId);
  if (!clsid) {
    why = "\"" + std::string(clsidOrProgId) + "\" names no registered class";
    return CO_E_CLASSSTRING;
  }
  return createInstance(*clsid, out, why, options);
}

}  // namespace sigvale::platform::objsrv
