// Runs the benchmarks, then reports each pair as a ratio: the peer's time over ours
// (above 1.0 means we are faster). CPU time, not wall time: the operations are single-threaded
// and wall time on a shared machine mostly measures the other processes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      // Manual time is the CPU time a benchmark measured itself (in a child process, say).
      const std::string name = r.benchmark_name();
      const bool manual = name.size() > 12 && name.compare(name.size() - 12, 12, "/manual_time") == 0;
      // With --benchmark_repetitions the fastest repetition counts: interference only slows down.
      const double t = manual ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
      auto it = times_.find(name);
      if (it == times_.end() || t < it->second) times_[name] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %-40s %s\n", "ours", "peer", "peer CPU time / our CPU time");
    for (const auto& pair : sigvale::bench::pairs()) {
      const auto ours = times_.find(pair.ours);
      const auto peer = times_.find(pair.peer);
      if (ours == times_.end() || peer == times_.end() || ours->second <= 0) continue;
      std::printf("%-40s %-40s %.2fx\n", pair.ours.c_str(), pair.peer.c_str(), peer->second / ours->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
