/* A core library that lacks the UTF-16 entry, for the bridge's failure path. */
#include <stdint.h>

__attribute__((visibility("default"))) uint32_t hdlReqU8(const char* r, void* q, void* a, void* m) {
  (void)r; (void)q; (void)a; (void)m;
  return 0;
}
