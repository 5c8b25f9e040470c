#pragma once
// Console reporter that also prints, for every benchmark pair "<op>/ours" and "<op>/openssl",
// the speed ratio openssl-time / ours-time (above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace sigvale::bench {

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::map<std::string, double> ours_, theirs_;
};

// Runs the registered benchmarks with the ratio reporter; the body of main().
int runWithRatios(int argc, char** argv);

}  // namespace sigvale::bench
