/*
 * Loads the core library lazily from the running executable's folder and resolves its request
 * entries, keeping the first successful load for the object's lifetime.
 */
#include "bridge/CoreEntry.h"

#include "platform/objsrv/ServerMain.h"

namespace sigvale::bridge {

using namespace platform::objsrv;

HRESULT CoreEntry::ensureLoaded(std::string& why) {
  if (!lib_) {
    const std::string exe = ownExecutablePath();
    // Keeps everything up to and including the last '/' and appends the library name. With no '/',
    // npos + 1 wraps to 0 and only the bare name remains.
    path_ = exe.substr(0, exe.rfind('/') + 1) + kCoreLibraryName;
    auto lib = std::make_unique<platform::DynamicLibrary>(path_);
    if (!lib->loaded()) {
      why = "cannot load the core library " + path_ + ": " + lib->error();
      return HRESULT_MOD_NOT_FOUND;
    }
    lib_ = std::move(lib);
    u8_ = lib_->function<HdlReqU8Fn>("hdlReqU8");
    u16_ = lib_->function<HdlReqU16Fn>("hdlReqU16");
  }
  // Checked on every call, not only the loading one, so a library without hdlReqU16 fails each
  // request the same way.
  if (u16_ == nullptr) {
    why = "the core library " + path_ + " does not export hdlReqU16";
    return HRESULT_PROC_NOT_FOUND;
  }
  return S_OK;
}

}  // namespace sigvale::bridge
