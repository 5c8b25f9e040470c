#pragma once
// The client side of one object: a WebSocket connection to a loopback object server. Calls
// are synchronous, one at a time, like calls into a single-threaded apartment.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/objsrv/Variant.h"

namespace sigvale::platform::objsrv {

class ObjectConnection {
 public:
  ~ObjectConnection();
  ObjectConnection(const ObjectConnection&) = delete;
  ObjectConnection& operator=(const ObjectConnection&) = delete;

  // Connects to 127.0.0.1:`port` and asks for the object of `clsidOrProgId`. S_OK, or
  // the failure (a refused connection, a class the server does not serve).
  static HRESULT connect(uint16_t port, const std::string& clsidOrProgId, std::unique_ptr<ObjectConnection>& out,
                         std::string& why);

  CallResult call(std::u16string_view name, std::vector<Variant> args);
  CallResult callDispid(int32_t dispid, std::vector<Variant> args);
  CallResult get(std::u16string_view name);
  // GetIDsOfNames for one name.
  HRESULT idOfName(std::u16string_view name, int32_t& dispid);

  // Releases the object (closes the connection). Also done by the destructor.
  void release();

 private:
  struct Impl;
  explicit ObjectConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sigvale::platform::objsrv
