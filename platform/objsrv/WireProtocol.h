#pragma once
// The JSON messages between a client and an object: one call per message, one answer per call.
//
//   call   {"id":7,"op":"call","name":"hdlReqU16","args":["/rand/rand","{\"byteLen\":16}"]}
//          {"id":7,"op":"call","dispid":1,"args":[...]}     (by DISPID)
//          {"id":8,"op":"get","name":"ver"}                 (property get)
//          {"id":9,"op":"ids","name":"hdlReqU16"}           (GetIDsOfNames; result is the DISPID)
//   answer {"id":7,"result":"..."}
//          {"id":7,"error":{"hresult":2147483651,"source":"{...}","iid":"{...}","description":"..."}}
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objsrv/DispatchObject.h"
#include "platform/objsrv/Variant.h"

namespace sigvale::platform::objsrv {

enum class CallOp { Call, Get, Ids };

struct CallRequest {
  int64_t id = 0;
  CallOp op = CallOp::Call;
  std::u16string name;           // empty when the DISPID is given
  std::optional<int32_t> dispid;
  std::vector<Variant> args;
};

// False with a reason when the text is not a well-formed request.
bool parseCallRequest(std::string_view json, CallRequest& out, std::string& why);
std::string encodeCallRequest(const CallRequest& req);

std::string encodeCallResult(int64_t id, const CallResult& result);
bool parseCallResult(std::string_view json, int64_t& id, CallResult& out);

// Resolves the name (if given) and invokes the member on the object.
CallResult perform(DispatchObject& object, const CallRequest& req);

}  // namespace sigvale::platform::objsrv
