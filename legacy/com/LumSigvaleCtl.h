#pragma once
// The legacy scriptable object: ver (the server's file version) and reqHdl(reqOpt, reqParams)
// (one request through handleReq). Its only state between calls is the files the user picked in
// its file dialogs, which later calls of the same object may be allowed to use.
#include "legacy/dispatch/HandleReq.h"
#include "legacy/util/PickedFiles.h"
#include "platform/objsrv/DispatchObject.h"

namespace sigvale::legacy {

class LumSigvaleCtl final : public platform::objsrv::DispatchObject {
 public:
  // Requests go through `routes`: the server's own table unless a test gives another.
  explicit LumSigvaleCtl(const RouteTable& routes);
  LumSigvaleCtl();

  platform::objsrv::CallResult getVer();
  platform::objsrv::CallResult reqHdl(const std::u16string& reqOpt, const std::u16string& reqParams);
  // What the user picked in this object's file dialogs.
  const PickedFiles& pickedFiles() const { return picked_; }

 protected:
  platform::objsrv::CallResult doInvoke(const platform::objsrv::MemberInfo& member,
                                        std::vector<platform::objsrv::Variant>& args) override;

 private:
  const RouteTable& routes_;
  PickedFiles picked_;
};

}  // namespace sigvale::legacy
