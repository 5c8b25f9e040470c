#pragma once
// Each benchmark of ours paired with its peer, by Google Benchmark name.
#include <string>
#include <vector>

namespace sigvale::bench {

struct Pair {
  std::string ours;
  std::string peer;
};

inline const std::vector<Pair>& pairs() {
  static const std::vector<Pair> all = {
      {"BM_RandThroughGateway", "BM_RandBareRapidJson"},
      // The bridge's per-request cost against the same request in-process.
      {"BM_RandThroughBridge/real_time", "BM_RandThroughGateway"},
  };
  return all;
}

}  // namespace sigvale::bench
