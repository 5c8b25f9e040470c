#pragma once
// The local server's module: its class objects and the count of live objects and server locks
// that decides when the process may end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objsrv/DispatchObject.h"
#include "platform/objsrv/Guid.h"

namespace sigvale::platform::objsrv {

struct ClassEntry {
  Guid clsid;
  std::string progId;  // empty: the class is reached by its identifier only
  std::function<std::unique_ptr<DispatchObject>()> create;
  std::string versionIndependentProgId = {};
};

class ServerModule;

// A live object; releasing it (destroying the handle) drops its lock on the module.
class ObjectHandle {
 public:
  ObjectHandle(ServerModule& module, std::unique_ptr<DispatchObject> object);
  ~ObjectHandle();
  ObjectHandle(const ObjectHandle&) = delete;
  ObjectHandle& operator=(const ObjectHandle&) = delete;
  DispatchObject& operator*() const { return *object_; }
  DispatchObject* operator->() const { return object_.get(); }

 private:
  ServerModule& module_;
  std::unique_ptr<DispatchObject> object_;
};

class ServerModule {
 public:
  // Class objects are registered suspended: nothing can be created until resume().
  void registerClass(ClassEntry entry);
  void resume() { resumed_ = true; }
  void revokeAll() { resumed_ = false; }
  bool resumed() const { return resumed_; }
  const std::vector<ClassEntry>& classes() const { return classes_; }

  // The class named by a CLSID (braces optional, any case) or by either of its ProgIDs
  // (case-insensitive).
  const ClassEntry* findClass(std::string_view clsidOrProgId) const;

  // CoCreateInstance on a registered, resumed class: null when the class is unknown,
  // suspended, or the object could not be made. The handle holds a lock.
  std::unique_ptr<ObjectHandle> createObject(const ClassEntry& entry);

  // LockServer. unlock() that brings the count to zero calls the zero-count callback.
  long lock();
  long unlock();
  long lockCount() const { return count_; }
  void onCountZero(std::function<void()> cb) { onZero_ = std::move(cb); }

 private:
  std::vector<ClassEntry> classes_;
  bool resumed_ = false;
  long count_ = 0;
  std::function<void()> onZero_;
};

}  // namespace sigvale::platform::objsrv
