/*
 * Extends the console reporter with a summary of speed ratios. ReportRuns prints each run as
 * usual, then keeps the adjusted real time of each iteration run under the part of its name before
 * the last slash, in ours_ or theirs_ depending on the part after it. Finalize prints the normal
 * ending, then one line per operation found in both maps. runWithRatios runs every selected
 * benchmark through this reporter.
 */
#include "bench/RatioReporter.h"

#include <cstdio>

namespace sigvale::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& r : runs) {
    // Aggregate rows (mean, median and the like) and runs with no iterations are skipped; a later
    // run with the same name overwrites the earlier time.
    if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
    const std::string name = r.benchmark_name();
    const double perIter = r.GetAdjustedRealTime();
    // Names without a slash are ignored, and only the exact suffixes "ours" and "openssl" are
    // kept.
    const auto slash = name.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string op = name.substr(0, slash), who = name.substr(slash + 1);
    if (who == "ours") ours_[op] = perIter;
    if (who == "openssl") theirs_[op] = perIter;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-28s %s\n", "operation", "speed ratio ours/openssl (>1: ours faster)");
  for (const auto& [op, ours] : ours_) {
    auto it = theirs_.find(op);
    if (it == theirs_.end() || ours <= 0) continue;
    // The ratio is the OpenSSL time over ours: 3.0 ms against 2.0 ms prints 1.50x. Operations are
    // printed in the map's sorted key order.
    std::printf("%-28s %.2fx\n", op.c_str(), it->second / ours);
  }
}

int runWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace sigvale::bench
