#pragma once
// The pair in which texts enter the core library and answers leave it.
#include <cstdint>

extern "C" {

struct HdlBuf {
  void* p;
  uint32_t l;
};

// The caller's allocator for answer buffers.
typedef void* (*pfuncMemAlloc)(uint32_t size);
}
