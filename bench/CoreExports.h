#pragma once
// The answer pair, the UTF-8 entry and a host allocator, as a benchmark host calls the core
// library through its exports.
#include <cstdint>
#include <cstdlib>

namespace sigvale::bench {

struct Buf {
  void* p;
  uint32_t l;
};
using U8Fn = uint32_t (*)(const char*, Buf*, Buf*, void* (*)(uint32_t));
inline void* hostAlloc(uint32_t n) { return std::malloc(n); }

}  // namespace sigvale::bench
