/*
 * Runs a server process from its arguments: help text first, then a registration switch that
 * registers or unregisters and exits, otherwise serving. To serve, it marks the process, copies
 * the described classes into a ServerModule, and loads settings by the executable's file name. It
 * then replaces the stored origin list with a live lookup and listens. It writes a running record
 * for each class with the bound port, runs the transport, then clears those records.
 */
#include "platform/objsrv/ServerMain.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dialog/Pinentry.h"
#include "platform/file/FileAccessPolicy.h"
#include "platform/objsrv/ApprovedOrigins.h"
#include "platform/objsrv/ObjectServer.h"
#include "platform/objsrv/RegSwitch.h"
#include "platform/objsrv/Registration.h"
#include "platform/objsrv/RunFile.h"
#include "platform/objsrv/ServerSettings.h"

namespace sigvale::platform::objsrv {

std::string ownExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so its returned length sizes the string; one byte is kept spare,
  // and a failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

static int exitCodeOf(HRESULT hr) {
  if (succeeded(hr)) return 0;
  // For example, 0x80070005 exits with 5, and 0x80070100 has a zero low byte and exits with 1, so
  // a failure never reads as success.
  const int low = static_cast<int>(hr & 0xFF);
  return low != 0 ? low : 1;
}

static int registration(const ServerDescription& server, RegSwitch sw) {
  // Only the two per-user switches pick the user's scope; both machine switches pick Machine.
  const RegScope scope =
      (sw == RegSwitch::RegServerPerUser || sw == RegSwitch::UnregServerPerUser) ? RegScope::User : RegScope::Machine;
  // Adding happens only for the two Reg switches; both Unreg switches remove.
  const bool add = sw == RegSwitch::RegServer || sw == RegSwitch::RegServerPerUser;
  const HRESULT hr = add ? registerServer(server, scope, ownExecutablePath()) : unregisterServer(server, scope);
  if (!succeeded(hr)) std::fprintf(stderr, "%s: registration failed: 0x%08X\n", server.name.c_str(), hr);
  return exitCodeOf(hr);
}

// COM passes this to servers it starts; such a server ends when no client comes.
static bool startedByActivation(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "-Embedding" || a == "/Embedding") return true;
  }
  return false;
}

static bool asksForHelp(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h" || a == "/?" || a == "-?" || a == "/help") return true;
  }
  return false;
}

static void printHelp(const ServerDescription& server) {
  std::printf("usage: %s [SWITCH]\n%s", server.name.c_str(), server.summary.c_str());
  std::printf("  Without a switch it serves until its last object is released (settings under\n"
              "  HKCU\\Software\\Sigvale\\ObjectServers\\%s).\n", server.name.c_str());
  std::fputs("switches:\n"
             "  /RegServer            register the server for the machine\n"
             "  /UnregServer          remove the machine registration\n"
             "  /RegServerPerUser     register the server for the current user\n"
             "  /UnregServerPerUser   remove the current user's registration\n"
             "  -Embedding            started by a client's activation: end when no client comes\n"
             "  --help                this text\n"
             "Registration switches exit with 0, or with the low byte of the failure's HRESULT.\n",
             stdout);
}

int serverMain(const ServerDescription& server, const std::vector<std::string>& args) {
  // Help is checked before any registration switch, so "--help /RegServer" only prints.
  if (asksForHelp(args)) {
    printHelp(server);
    return 0;
  }
  const RegSwitch sw = parseRegSwitch(args);
  if (sw != RegSwitch::Serve) return registration(server, sw);
  // Before anything is loaded: files named by requests stay inside what the user allowed.
  markObjectServerProcess();

  ServerModule module;
  // Each described class is copied into the module with both of its ProgIDs.
  for (const auto& c : server.classes) module.registerClass(ClassEntry{c.clsid, c.progId, c.create, c.versionIndependentProgId});
  ServerSettings defaults;
  defaults.port = server.defaultPort;
  // Settings go by the executable's file name, the name clients find in LocalServer32.
  const std::string exe = ownExecutablePath();
  // "/opt/app/bin/foosrv" gives "foosrv"; with no '/' rfind returns npos, and npos + 1 wraps to 0,
  // so the whole path is used.
  const std::string settingsName = exe.empty() ? server.name : exe.substr(exe.rfind('/') + 1);
  ServerSettings settings = loadServerSettings(settingsName, defaults);
  // The origin lists are read again on every check instead (revocation takes effect at once).
  settings.allowedOrigins.clear();
  // The name is captured by value, so the lookup stays valid after this function's locals end.
  settings.liveOrigins = [settingsName] { return approvedOrigins(settingsName); };
  settings.approvalProgram = dialog::pinentryProgram();
  settings.displayName = server.name;
  ObjectServer transport(module, std::move(settings));
  std::string why;
  if (!transport.listen(why)) {
    std::fprintf(stderr, "%s: %s\n", server.name.c_str(), why.c_str());
    return 1;
  }
  // Records are written only after listen succeeds, so they carry the port actually bound.
  for (const auto& c : server.classes) recordRunning(c.clsid, transport.port());
  transport.run(startedByActivation(args));
  // Records are cleared once run returns, before any early exit below.
  for (const auto& c : server.classes) clearRunning(c.clsid);
  // _exit ends the process at once without destructors or atexit handlers, so nothing here waits
  // for the unfinished call; stdio is flushed first because _exit does not flush it.
  if (transport.callStillRunning()) {
    std::fflush(nullptr);
    ::_exit(0);
  }
  return 0;
}

}  // namespace sigvale::platform::objsrv
