#pragma once
// Base of every request handler: read the parameters, then do the work and write the answer.
#include <cstdint>
#include <memory>

#include "core/gateway/Json.h"

namespace sigvale {

class IHandler {
 public:
  virtual ~IHandler() = default;

  // Reads and checks the request fields; 0 or the parameter code.
  uint32_t initReq(const JsonDoc& doc);
  // Does the work and writes the answer members; a handler failure travels inside the answer.
  uint32_t getResp(JsonWriter& writer);

 protected:
  virtual uint32_t doInitReq(const JsonDoc& doc) = 0;
  virtual uint32_t doGetResp(JsonWriter& writer) = 0;
};

using HandlerFactory = std::unique_ptr<IHandler> (*)();

template <class H>
std::unique_ptr<IHandler> makeHandler() {
  return std::make_unique<H>();
}

}  // namespace sigvale
