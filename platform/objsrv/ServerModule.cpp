/*
 * Holds the registered classes, a resumed flag and one count shared by live objects and explicit
 * locks. Each ObjectHandle adds one to the count for its lifetime, and the unlock that brings the
 * count to zero runs the zero-count callback.
 */
#include "platform/objsrv/ServerModule.h"

#include "platform/objsrv/AsciiCase.h"

namespace sigvale::platform::objsrv {

ObjectHandle::ObjectHandle(ServerModule& module, std::unique_ptr<DispatchObject> object)
    : module_(module), object_(std::move(object)) {
  module_.lock();
}

ObjectHandle::~ObjectHandle() {
  // The object is destroyed before the lock drops, so a zero-count callback never sees it alive.
  object_.reset();
  module_.unlock();
}

void ServerModule::registerClass(ClassEntry entry) { classes_.push_back(std::move(entry)); }

const ClassEntry* ServerModule::findClass(std::string_view clsidOrProgId) const {
  // When the text parses as a GUID only CLSIDs are compared; otherwise only the ProgIDs are.
  const auto guid = Guid::parse(clsidOrProgId);
  for (const auto& c : classes_) {
    const auto named = [&](const std::string& progId) {
      // An empty ProgID never matches, so a class without one cannot be found by name.
      return !progId.empty() && equalsIgnoringAsciiCase(progId, clsidOrProgId);
    };
    if (guid ? c.clsid == *guid : (named(c.progId) || named(c.versionIndependentProgId))) return &c;
  }
  return nullptr;
}

std::unique_ptr<ObjectHandle> ServerModule::createObject(const ClassEntry& entry) {
  // Null while suspended (before resume or after revokeAll) or when the class has no factory.
  if (!resumed_ || !entry.create) return nullptr;
  auto obj = entry.create();
  if (!obj) return nullptr;
  return std::make_unique<ObjectHandle>(*this, std::move(obj));
}

long ServerModule::lock() { return ++count_; }

long ServerModule::unlock() {
  const long now = --count_;
  // Fires on each step that lands on zero, e.g. 1 to 0; a step from 0 to -1 does not fire.
  if (now == 0 && onZero_) onZero_();
  return now;
}

}  // namespace sigvale::platform::objsrv
