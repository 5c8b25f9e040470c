// Bridge overhead: "/rand/rand" with byteLen 16 from the native client through the bridge
// process (one connection, then 16 at once), against the same request in-process through
// hdlReqU8 (BM_RandThroughGateway).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/objsrv/ObjectConnection.h"
#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"

namespace {

using namespace sigvale::platform;

// One bridge for the whole run, on a profile of its own and any free port.
class BenchBridge {
 public:
  BenchBridge() {
    char dir[] = "/tmp/sigvale-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    home_ = dir;
    setenv("SIGVALE_HOME", dir, 1);
    RegKey k;
    if (k.create(HKEY_CURRENT_USER, objsrv::serverSettingsKey("sigvalenativeactivex")) != ERROR_SUCCESS) return;
    k.setDword(u"Port", 0);
    k.setDword(u"MaxConnections", 64);
    k.reset();
    const std::string exe = std::string(SIGVALE_BIN_DIR) + "/sigvalenativeactivex";
    pid_ = fork();
    if (pid_ == 0) {
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream f(home_ + "/run/objsrv/c453f411-c676-44b6-ad8c-18688bc5ecfc");
      long pid = 0, port = 0;
      if (f >> pid >> port && pid == pid_) port_ = static_cast<uint16_t>(port);
    }
  }
  ~BenchBridge() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
  }
  uint16_t port() const { return port_; }

 private:
  std::string home_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

BenchBridge& bridge() {
  static BenchBridge b;
  return b;
}

void BM_RandThroughBridge(benchmark::State& state) {
  std::unique_ptr<objsrv::ObjectConnection> c;
  std::string why;
  if (bridge().port() == 0 ||
      objsrv::ObjectConnection::connect(bridge().port(), "{C453F411-C676-44B6-AD8C-18688BC5ECFC}", c, why) != 0) {
    state.SkipWithError("bridge not reachable");
    return;
  }
  const std::vector<objsrv::Variant> args{objsrv::Variant{std::u16string(u"/rand/rand")},
                                          objsrv::Variant{std::u16string(u"{\"byteLen\":16}")}};
  for (auto _ : state) {
    const objsrv::CallResult r = c->call(u"hdlReqU16", args);
    if (!r.succeeded()) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(r.value);
  }
}

}  // namespace

BENCHMARK(BM_RandThroughBridge)->UseRealTime();
// Many clients at once: each thread holds its own object; the rate counts them all.
BENCHMARK(BM_RandThroughBridge)->Threads(16)->UseRealTime();
