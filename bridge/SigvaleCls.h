#pragma once
// The bridge's scriptable object: hdlReqU16(rn, param) passes a route and its JSON parameter
// text to the core library and answers its JSON text.
#include "bridge/CoreEntry.h"
#include "platform/objsrv/DispatchObject.h"

namespace sigvale::bridge {

// The HRESULT of a request the core library refused.
inline constexpr platform::objsrv::HRESULT kRequestFailed = 0x80000003;

class SigvaleCls final : public platform::objsrv::DispatchObject {
 public:
  SigvaleCls();

  platform::objsrv::CallResult hdlReqU16(const std::u16string& rn, const std::u16string& param);

 protected:
  platform::objsrv::CallResult doInvoke(const platform::objsrv::MemberInfo& member,
                                        std::vector<platform::objsrv::Variant>& args) override;

 private:
  CoreEntry core_;
};

}  // namespace sigvale::bridge
