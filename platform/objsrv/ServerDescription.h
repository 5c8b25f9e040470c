#pragma once
// What a local server is, as registration and serving need it: its name (for messages), its
// default port, its type library and its classes. Its settings go by its executable's file name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/objsrv/DispatchObject.h"
#include "platform/objsrv/RegistryScript.h"
#include "platform/objsrv/TypeInfo.h"

namespace sigvale::platform::objsrv {

struct CoclassDescription {
  Guid clsid;
  std::u16string description;   // default value of the class key, e.g. u"SigvaleCls class"
  std::string progId;           // empty: no ProgID is registered
  std::function<std::unique_ptr<DispatchObject>()> create;
  std::string versionIndependentProgId = {};  // a second name clients may create the class by
};

struct ServerDescription {
  std::string name;             // e.g. "sigvalenativeactivex"
  uint16_t defaultPort = 0;
  const TypeLibInfo* typeLib = nullptr;
  std::vector<CoclassDescription> classes;
  // A server that carries registry scripts is registered by them (in order, removed in reverse)
  // instead of by the generic class keys; its type library is registered after the last one.
  std::vector<RegistryScript> scripts = {};
  // What the server is, in lines of the --help text (each ending with a newline).
  std::string summary = {};
};

}  // namespace sigvale::platform::objsrv
