#pragma once
// The handles a caller holds: a connected device, an open application (with its login state
// and, once a PIN was verified, the application's data key), an open container. Handles are
// process-local; everything durable is re-read from the token on every call, so a token
// unplugged between two calls is noticed at the next one.
#include <memory>
#include <string>

#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

struct DeviceRef {
  std::string token;
};

struct AppRef {
  std::string token;
  std::string app;
  bool userLoggedIn = false;
  bool adminLoggedIn = false;
  Bytes dataKey;  // present while a PIN is verified
};

struct ContainerRef {
  HANDLE appHandle = nullptr;
  AppRef app;
  std::string container;
};

HANDLE openDevice(const std::string& token);
HANDLE openApp(HANDLE dev, const std::string& app);
HANDLE openContainer(HANDLE app, const std::string& container);

// Copies of the handle's state; false for an unknown or closed handle.
bool findDevice(HANDLE h, DeviceRef& out);
bool findApp(HANDLE h, AppRef& out);
bool findContainer(HANDLE h, ContainerRef& out);

// As findApp, and SAR_DEVICE_REMOVED when the application's token is unplugged.
ULONG requireApp(HANDLE h, AppRef& out);

// Login state of an application handle; the data key is wiped on logout.
void setLogin(HANDLE app, ULONG pinType, const Bytes& dataKey);
void clearLogin(HANDLE app);

// Private keys unsealed while the application is logged in, kept until logout or close so
// that each operation does not pay the key set-up again. `id` names the container, the slot
// and the sealed bytes, so a replaced key is never served from the cache.
std::shared_ptr<const void> cachedKey(HANDLE app, const std::string& id);
void rememberKey(HANDLE app, const std::string& id, std::shared_ptr<const void> key);

// Closing a device closes its applications and containers; closing an application its containers.
bool closeDevice(HANDLE h);
bool closeApp(HANDLE h);
bool closeContainer(HANDLE h);

}  // namespace softskf
