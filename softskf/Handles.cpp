/*
 * Keeps one process-wide table that maps opaque handles to devices, applications and containers,
 * all guarded by a single mutex. A device handle holds a token name. An application handle copies
 * the token name from its device and adds the application name, the login flags, the data key and
 * a cache of unsealed keys. A container handle names its application handle and a container.
 * Lookups copy entries out, so callers work on a snapshot. Closing a device drops its
 * applications, and dropping an application drops its containers and wipes its data key, so later
 * container lookups fail.
 */
#include "softskf/Handles.h"

#include <map>
#include <mutex>

#include "softskf/Sealing.h"
#include "softskf/TokenStore.h"

namespace softskf {
namespace {

struct AppEntry {
  HANDLE dev;
  AppRef ref;
  // Unsealed keys are kept type-erased under an id chosen by the caller. They are shared pointers,
  // so a caller still holding one keeps it alive after the cache is cleared.
  std::map<std::string, std::shared_ptr<const void>> keys;
};
struct ContainerEntry {
  HANDLE app;
  std::string name;
};

struct Table {
  std::mutex mu;
  // Handles are counter values cast to pointers and are never reused during the process. They
  // start above zero, so nullptr can signal a failed open.
  uintptr_t next = 0x5F0001;
  std::map<HANDLE, DeviceRef> devices;
  std::map<HANDLE, AppEntry> apps;
  std::map<HANDLE, ContainerEntry> containers;

  // The caller must hold `mu`.
  HANDLE fresh() { return reinterpret_cast<HANDLE>(next++); }
};

Table& table() {
  static Table* t = new Table;  // lives until the process ends; handles may be used at exit
  return *t;
}

// The caller must hold `mu`. Container entries that point at this application are erased first,
// then the data key is wiped before the entry goes.
void dropAppLocked(Table& t, std::map<HANDLE, AppEntry>::iterator it) {
  for (auto c = t.containers.begin(); c != t.containers.end();)
    c = c->second.app == it->first ? t.containers.erase(c) : std::next(c);
  wipe(it->second.ref.dataKey);
  t.apps.erase(it);
}

}  // namespace

HANDLE openDevice(const std::string& token) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  HANDLE h = t.fresh();
  t.devices[h] = DeviceRef{token};
  return h;
}

// Returns nullptr only when the device handle is unknown. Whether the application exists on the
// token is not checked here.
HANDLE openApp(HANDLE dev, const std::string& app) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto d = t.devices.find(dev);
  if (d == t.devices.end()) return nullptr;
  HANDLE h = t.fresh();
  AppEntry e{dev, AppRef{}, {}};
  e.ref.token = d->second.token;
  e.ref.app = app;
  t.apps[h] = e;
  return h;
}

HANDLE openContainer(HANDLE app, const std::string& container) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  // A container handle needs a live application handle. Whether the container exists is left to
  // the caller.
  if (!t.apps.count(app)) return nullptr;
  HANDLE h = t.fresh();
  t.containers[h] = ContainerEntry{app, container};
  return h;
}

bool findDevice(HANDLE h, DeviceRef& out) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.devices.find(h);
  if (it == t.devices.end()) return false;
  out = it->second;
  return true;
}

bool findApp(HANDLE h, AppRef& out) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.apps.find(h);
  if (it == t.apps.end()) return false;
  out = it->second.ref;
  return true;
}

bool findContainer(HANDLE h, ContainerRef& out) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.containers.find(h);
  if (it == t.containers.end()) return false;
  // Also fails when the container's application handle has been closed.
  auto a = t.apps.find(it->second.app);
  if (a == t.apps.end()) return false;
  out.appHandle = it->second.app;
  out.app = a->second.ref;
  out.container = it->second.name;
  return true;
}

ULONG requireApp(HANDLE h, AppRef& out) {
  if (!findApp(h, out)) return SAR_INVALIDHANDLEERR;
  return tokenPlugged(out.token) ? SAR_OK : SAR_DEVICE_REMOVED;
}

void setLogin(HANDLE app, ULONG pinType, const Bytes& dataKey) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.apps.find(app);
  if (it == t.apps.end()) return;
  AppRef& r = it->second.ref;
  (pinType == ADMIN_TYPE ? r.adminLoggedIn : r.userLoggedIn) = true;
  it->second.keys.clear();
  wipe(r.dataKey);
  r.dataKey = dataKey;
}

void clearLogin(HANDLE app) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.apps.find(app);
  if (it == t.apps.end()) return;
  it->second.ref.userLoggedIn = it->second.ref.adminLoggedIn = false;
  it->second.keys.clear();
  wipe(it->second.ref.dataKey);
}

std::shared_ptr<const void> cachedKey(HANDLE app, const std::string& id) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.apps.find(app);
  // Cached keys are served only while the user is logged in. An admin-only login gets nullptr, and
  // so does rememberKey's caller, whose key is then not stored.
  if (it == t.apps.end() || !it->second.ref.userLoggedIn) return nullptr;
  auto k = it->second.keys.find(id);
  return k == it->second.keys.end() ? nullptr : k->second;
}

void rememberKey(HANDLE app, const std::string& id, std::shared_ptr<const void> key) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.apps.find(app);
  if (it != t.apps.end() && it->second.ref.userLoggedIn) it->second.keys[id] = std::move(key);
}

bool closeDevice(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  if (!t.devices.erase(h)) return false;
  for (auto a = t.apps.begin(); a != t.apps.end();) {
    // The iterator is advanced before the call, because dropAppLocked erases `cur` and would
    // invalidate it.
    auto cur = a++;
    if (cur->second.dev == h) dropAppLocked(t, cur);
  }
  return true;
}

bool closeApp(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.apps.find(h);
  if (it == t.apps.end()) return false;
  dropAppLocked(t, it);
  return true;
}

bool closeContainer(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  return t.containers.erase(h) > 0;
}

}  // namespace softskf
