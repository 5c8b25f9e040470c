#pragma once
// The request gateway behind the exports: route lookup, handler lifecycle, answer copy.
#include <cstdint>

#include "core/gateway/HdlBuf.h"
#include "core/gateway/RouteTable.h"

namespace sigvale {

uint32_t handleRequestU16(const RouteTable& table, const char16_t* reqName, const HdlBuf* req,
                          HdlBuf* resp, pfuncMemAlloc alloc);
uint32_t handleRequestU8(const RouteTable& table, const char* reqName, const HdlBuf* req,
                         HdlBuf* resp, pfuncMemAlloc alloc);

// The library's own run-time allocator, used for the intermediate and `_pussy` answers.
void* runtimeAlloc(uint32_t size);

}  // namespace sigvale
