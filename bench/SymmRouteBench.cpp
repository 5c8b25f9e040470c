// "/symm/symm" on a whole file against `openssl enc` on the same file, AES-128-CBC and SM4-ECB.
// Both run in a child process so that each side's CPU time (user + system, from wait4) and peak
// resident memory are measured the same way; the CPU time is the benchmark's manual time. Two
// file sizes show that the route's peak memory follows its chunk size, not the file size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/gateway/Base64.h"
#include "core/gateway/Hex.h"
#include "bench/CoreExports.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using sigvale::bench::Buf;
using sigvale::bench::hostAlloc;
using sigvale::bench::U8Fn;

const std::string kKey = "0123456789abcdef";
const std::string kIv = "fedcba9876543210";

struct ChildCost {
  double cpuSeconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// The body runs in a forked child, which exits through _exit with the body's return value,
// skipping the parent's exit handlers and stdio flushes.
ChildCost inChild(const std::function<int()>& body) {
  ChildCost cost;
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  // A failed fork returns a cost with ok false, which report turns into an error.
  if (pid < 0) return cost;
  int status = 0;
  struct rusage ru {};
  // wait4 returns the child's own resource use, including a program it replaced itself with
  // through exec.
  if (wait4(pid, &status, 0, &ru) != pid) return cost;
  // User plus system time: user 1 s + 200000 µs and system 0 s + 300000 µs give 1 + 500000 / 1e6 =
  // 1.5 s.
  cost.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  // ru_maxrss is in KiB on Linux, so report divides by 1024: 51200 KiB shows as 50 MiB.
  cost.peakKiB = ru.ru_maxrss;
  // Any exit status but zero, or a signal, counts as a failure.
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// A file of `mib` MiB of pseudo-random bytes, made once per size.
std::string sourceFile(int mib) {
  const std::string path = "/tmp/sigvale-bench-symm-" + std::to_string(mib) + ".bin";
  std::ifstream probe(path, std::ios::binary | std::ios::ate);
  // An existing file is reused only if its size is exactly mib MiB: 16 needs 16777216 bytes;
  // otherwise it is rewritten.
  if (probe && probe.tellg() == std::streamoff(mib) * 1024 * 1024) return path;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(1024 * 1024);
  uint32_t x = 2463534242u;
  for (int i = 0; i < mib; ++i) {
    for (char& c : block) {
      // A xorshift generator with a fixed seed, so every rewrite yields the same bytes; each
      // output byte is the low byte of the state.
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = char(x);
    }
    out.write(block.data(), std::streamsize(block.size()));
  }
  return path;
}

void report(benchmark::State& state, const ChildCost& cost) {
  if (!cost.ok) state.SkipWithError("child failed");
  // The child's CPU time becomes this iteration's time, because the benchmarks are registered with
  // UseManualTime.
  state.SetIterationTime(cost.cpuSeconds);
  state.counters["peak_MiB"] = double(cost.peakKiB) / 1024.0;
}

void symmRoute(benchmark::State& state, uint32_t alg) {
  const int mib = int(state.range(0));
  const std::string src = sourceFile(mib);
  // Key and IV are sent base64-encoded in the JSON request; the output goes next to the source
  // with the ".ours" suffix.
  const std::string params = "{\"srcPath\":\"" + src + "\",\"dstPath\":\"" + src + ".ours\",\"key\":\"" +
                             sigvale::b64Encode(kKey.data(), kKey.size()) + "\",\"iv\":\"" +
                             sigvale::b64Encode(kIv.data(), kIv.size()) + "\",\"alg\":" + std::to_string(alg) +
                             ",\"isEnc\":true}";
  for (auto _ : state) {
    report(state, inChild([&] {
             // The library is loaded inside the child on every iteration, so its loading is part
             // of the measured CPU time.
             sigvale::platform::DynamicLibrary lib(std::string(SIGVALE_BIN_DIR) + "/lumsigvalecore.so");
             const auto call = lib.function<U8Fn>("hdlReqU8");
             if (call == nullptr) return 2;
             Buf req{const_cast<char*>(params.c_str()), uint32_t(params.size())};
             Buf resp{nullptr, 0};
             // Return codes 2, 3 and 4 tell apart a missing entry point, a failed call and a
             // response without retCode 0; report only checks for nonzero.
             if (call("/symm/symm", &req, &resp, hostAlloc) != 0) return 3;
             const bool ok = std::string(static_cast<char*>(resp.p), resp.l).find("\"retCode\":0") != std::string::npos;
             return ok ? 0 : 4;
           }));
  }
  // Bytes processed are iterations times the file size: 3 iterations over 16 MiB count 48 MiB.
  state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
}

void opensslEnc(benchmark::State& state, const char* cipher, bool withIv) {
  const int mib = int(state.range(0));
  const std::string src = sourceFile(mib);
  const std::string out = src + ".openssl";
  // openssl enc takes -K and -iv as hex, so the 16-byte key becomes 32 hex digits.
  const std::string key = sigvale::hexEncode(kKey.data(), kKey.size());
  const std::string iv = sigvale::hexEncode(kIv.data(), kIv.size());
  for (auto _ : state) {
    report(state, inChild([&] {
             std::vector<const char*> argv = {"openssl", "enc", "-e", cipher, "-nosalt", "-K", key.c_str()};
             // The IV is appended only for the CBC cipher; the argument list ends with the null
             // pointer execvp requires.
             if (withIv) argv.insert(argv.end(), {"-iv", iv.c_str()});
             argv.insert(argv.end(), {"-in", src.c_str(), "-out", out.c_str(), nullptr});
             execvp("openssl", const_cast<char* const*>(argv.data()));
             // Reached only when execvp fails; the child then exits 127, which report treats as a
             // failure.
             return 127;
           }));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
}

void BM_SymmRoute_Aes128(benchmark::State& state) { symmRoute(state, 0x45); }
void BM_OpensslEnc_Aes128(benchmark::State& state) { opensslEnc(state, "-aes-128-cbc", true); }
void BM_SymmRoute_Sm4(benchmark::State& state) { symmRoute(state, 0x41); }
void BM_OpensslEnc_Sm4(benchmark::State& state) { opensslEnc(state, "-sm4-ecb", false); }

}  // namespace

// Each pair runs on 16 MiB and 64 MiB files with the child's CPU time as the reported time.
BENCHMARK(BM_SymmRoute_Aes128)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslEnc_Aes128)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymmRoute_Sm4)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslEnc_Sm4)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
