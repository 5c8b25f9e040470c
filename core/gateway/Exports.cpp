// The six exports of the core library. They only guard and forward: no exception crosses them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/gateway/Gateway.h"
#include "core/gateway/Log.h"
#include "core/gateway/LogSetup.h"
#include "core/gateway/ModuleState.h"
#include "core/gateway/ResultCodes.h"
#include "core/gateway/SmOids.h"

// Gives the entry points C linkage and default visibility, so they keep unmangled names and stay
// exported even when other symbols are hidden.
#define SIGVALE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Records the library's location as soon as it is loaded.
__attribute__((constructor)) void recordLocation() { sigvale::moduleLocation(); }

template <class F>
uint32_t guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return sigvale::rc::kGenericFailure;
  }
}

template <class Ch, class Handle>
uint32_t pussy(const Ch* reqName, const Ch* params, void** ppResp, uint32_t* pLen, Handle handle) {
  // The parameter text is measured up to its terminating NUL, so params must be NUL-terminated.
  // The length counts characters, not bytes.
  HdlBuf req{const_cast<Ch*>(params), static_cast<uint32_t>(std::char_traits<Ch>::length(params))};
  HdlBuf resp{nullptr, 0};
  // The answer is allocated with runtimeAlloc, which uses malloc; that is why free_resp_buf
  // releases it with free.
  const uint32_t code = handle(reqName, &req, &resp, sigvale::runtimeAlloc);
  // On failure both outputs are set to null and zero, so the caller has nothing to free.
  if (ppResp) *ppResp = code == 0 ? resp.p : nullptr;
  if (pLen) *pLen = code == 0 ? resp.l : 0;
  return code;
}

}  // namespace

SIGVALE_EXPORT void init() {
  // Exceptions from setup are dropped, so init never reports a failure to its caller.
  try {
    sigvale::addSmOids();
    sigvale::startConfiguredLog();
  } catch (...) {
  }
}

SIGVALE_EXPORT uint32_t hdlReqU16(const char16_t* reqName, HdlBuf* pReq, HdlBuf* pResp,
                                  pfuncMemAlloc alloc) {
  return guarded([&] {
    // addSmOids runs before every request as well as in init, so it has run before routing even
    // when the host skipped init.
    sigvale::addSmOids();
    return sigvale::handleRequestU16(sigvale::editionRoutes(), reqName, pReq, pResp, alloc);
  });
}

SIGVALE_EXPORT uint32_t hdlReqU8(const char* reqName, HdlBuf* pReq, HdlBuf* pResp, pfuncMemAlloc alloc) {
  return guarded([&] {
    sigvale::addSmOids();
    return sigvale::handleRequestU8(sigvale::editionRoutes(), reqName, pReq, pResp, alloc);
  });
}

SIGVALE_EXPORT uint32_t hdlReqU16_pussy(const char16_t* reqName, const char16_t* params, void* /*ignored*/,
                                        void** ppResp, uint32_t* pLen) {
  return pussy(reqName, params, ppResp, pLen, hdlReqU16);
}

SIGVALE_EXPORT uint32_t hdlReqU8_pussy(const char* reqName, const char* params, void* /*ignored*/,
                                       void** ppResp, uint32_t* pLen) {
  return pussy(reqName, params, ppResp, pLen, hdlReqU8);
}

SIGVALE_EXPORT uint32_t free_resp_buf(void* p) {
  std::free(p);
  return 0;
}
