#pragma once
// The legacy scriptable object: ver (the server's file version) and reqHdl(reqOpt, reqParams)
// (one request through handleReq). It holds no state between calls.
#include "legacy/dispatch/HandleReq.h"
#include "platform/objsrv/DispatchObject.h"

namespace sigvale::legacy {

class LumSigvaleCtl final : public platform::objsrv::DispatchObject {
 public:
  // Requests go through `routes`: the server's own table unless a test gives another.
  explicit LumSigvaleCtl(const RouteTable& routes);
  LumSigvaleCtl();

  platform::objsrv::CallResult getVer();
  platform::objsrv::CallResult reqHdl(const std::u16string& reqOpt, const std::u16string& reqParams);

 protected:
  platform::objsrv::CallResult doInvoke(const platform::objsrv::MemberInfo& member,
                                        std::vector<platform::objsrv::Variant>& args) override;

 private:
  const RouteTable& routes_;
};

}  // namespace sigvale::legacy
