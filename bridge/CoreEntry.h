#pragma once
// The core library as the bridge uses it: "lumsigvalecore.so" from the bridge's own folder,
// loaded on the first call and never unloaded, with its two request entries.
#include <memory>
#include <string>

#include "core/gateway/HdlBuf.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/objsrv/HResult.h"

namespace sigvale::bridge {

using HdlReqU16Fn = uint32_t (*)(const char16_t* reqName, HdlBuf* pReq, HdlBuf* pResp, pfuncMemAlloc alloc);
using HdlReqU8Fn = uint32_t (*)(const char* reqName, HdlBuf* pReq, HdlBuf* pResp, pfuncMemAlloc alloc);

inline constexpr char kCoreLibraryName[] = "lumsigvalecore.so";

class CoreEntry {
 public:
  // Loads the library and resolves both entries when not done yet. S_OK, or the failure:
  // HRESULT_MOD_NOT_FOUND when the file cannot be loaded, HRESULT_PROC_NOT_FOUND when it lacks
  // "hdlReqU16"; `why` then tells which file and what the loader said.
  platform::objsrv::HRESULT ensureLoaded(std::string& why);
  HdlReqU16Fn hdlReqU16() const { return u16_; }

 private:
  std::unique_ptr<platform::DynamicLibrary> lib_;
  std::string path_;
  HdlReqU8Fn u8_ = nullptr;  // resolved and kept, never called
  HdlReqU16Fn u16_ = nullptr;
};

}  // namespace sigvale::bridge
