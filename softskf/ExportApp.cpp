// Application, file and container entry points.
#include "softskf/Boundary.h"
#include "softskf/ContainerAccess.h"
#include "softskf/Faults.h"
#include "softskf/Handles.h"
#include "softskf/PinService.h"
#include "softskf/Sealing.h"
#include "softskf/TokenStore.h"

using namespace softskf;

namespace {

// Bounds passed to readText for application and container names.
constexpr size_t kMaxAppName = 32;
constexpr size_t kMaxContainerName = 64;

// One transaction on the application of an open handle.
template <class F>
ULONG withApp(HAPPLICATION h, bool exclusive, F&& body) {
  AppRef ref;
  if (ULONG rv = requireApp(h, ref)) return rv;
  // The login flag is taken from the handle snapshot before the transaction opens. The body
  // receives it and decides for itself whether a login is required.
  bool loggedIn = ref.userLoggedIn;
  wipe(ref.dataKey);
  TokenTxn txn(ref.token, exclusive);
  if (txn.status()) return txn.status();
  AppRecord* app = txn.record().findApp(ref.app);
  // The handle can outlive the application in the token record, for example if the record changed
  // on disk, and then every call on it answers SAR_APPLICATION_NOT_EXISTS.
  if (!app) return SAR_APPLICATION_NOT_EXISTS;
  bool save = false;
  ULONG rv = body(*app, loggedIn, save);
  // txn.save() is reached only when the body returned SAR_OK and set `save`. A failing body or a
  // read-only body never writes the record.
  if (rv == SAR_OK && save) rv = txn.save();
  return rv;
}

}  // namespace

SOFTSKF_EXPORT ULONG SKF_CreateApplication(DEVHANDLE hDev, LPSTR szAppName, LPSTR szAdminPin,
                                           DWORD dwAdminPinRetryCount, LPSTR szUserPin, DWORD dwUserPinRetryCount,
                                           DWORD, HAPPLICATION* phApplication) {
  // The unnamed DWORD argument is ignored. Errors are carried in `rv` instead of returning early,
  // so both PIN copies are wiped on every path.
  return guarded([&]() -> ULONG {
    DeviceRef dev;
    std::string name, adminPin, userPin;
    if (!findDevice(hDev, dev)) return SAR_INVALIDHANDLEERR;
    if (!phApplication || !readText(szAppName, kMaxAppName, name) || !readText(szAdminPin, 256, adminPin) ||
        !readText(szUserPin, 256, userPin))
      return SAR_INVALIDPARAMERR;
    TokenTxn txn(dev.token, true);
    ULONG rv = txn.status();
    // A duplicate name is refused inside the exclusive transaction, so two creators cannot both
    // add the same application.
    if (rv == SAR_OK && txn.record().findApp(name)) rv = SAR_APPLICATION_EXISTS;
    AppRecord app;
    if (rv == SAR_OK)
      rv = makeApp(name, adminPin, dwAdminPinRetryCount, userPin, dwUserPinRetryCount, txn.record().kdfIterations,
                   app);
    wipe(adminPin);
    wipe(userPin);
    if (rv == SAR_OK) {
      txn.record().apps.push_back(app);
      rv = txn.save();
    }
    // The handle is opened only after the record was saved, so a failed save leaves
    // `*phApplication` untouched.
    if (rv == SAR_OK) *phApplication = openApp(hDev, name);
    return rv;
  });
}

SOFTSKF_EXPORT ULONG SKF_EnumApplication(DEVHANDLE hDev, LPSTR szAppName, ULONG* pulSize) {
  return guarded([&]() -> ULONG {
    DeviceRef dev;
    if (!findDevice(hDev, dev)) return SAR_INVALIDHANDLEERR;
    TokenTxn txn(dev.token, false);
    if (txn.status()) return txn.status();
    std::vector<std::string> names;
    for (const auto& a : txn.record().apps) names.push_back(a.name);
    // Names are listed in the order the record keeps them. copyNameList decides how the buffer and
    // `pulSize` are filled.
    return copyNameList(names, szAppName, pulSize);
  });
}

// Deleting an application needs device authentication, which this token does not offer;
// the tool deletes whole tokens instead.
SOFTSKF_EXPORT ULONG SKF_DeleteApplication(DEVHANDLE, LPSTR) { return SAR_NOTSUPPORTYETERR; }

SOFTSKF_EXPORT ULONG SKF_OpenApplication(DEVHANDLE hDev, LPSTR szAppName, HAPPLICATION* phApplication) {
  return guarded([&]() -> ULONG {
    DeviceRef dev;
    std::string name;
    if (!findDevice(hDev, dev)) return SAR_INVALIDHANDLEERR;
    if (!phApplication || !readText(szAppName, kMaxAppName, name)) return SAR_INVALIDPARAMERR;
    // The injected fault is checked before the record is read, so a test can make opening fail
    // even for an application that exists.
    if (ULONG fault = injectedFault(dev.token, "SKF_OpenApplication")) return fault;
    TokenTxn txn(dev.token, false);
    if (txn.status()) return txn.status();
    if (!txn.record().findApp(name)) return SAR_APPLICATION_NOT_EXISTS;
    *phApplication = openApp(hDev, name);
    // openApp returns nullptr when the device handle was closed between the lookup and here.
    return *phApplication ? SAR_OK : SAR_INVALIDHANDLEERR;
  });
}

SOFTSKF_EXPORT ULONG SKF_CloseApplication(HAPPLICATION hApplication) {
  return guarded([&] { return closeApp(hApplication) ? SAR_OK : SAR_INVALIDHANDLEERR; });
}

// Data files are not kept by this token.
SOFTSKF_EXPORT ULONG SKF_CreateFile(HAPPLICATION, LPSTR, ULONG, ULONG, ULONG) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_DeleteFile(HAPPLICATION, LPSTR) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_EnumFiles(HAPPLICATION, LPSTR, ULONG*) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_GetFileInfo(HAPPLICATION, LPSTR, FILEATTRIBUTE*) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_ReadFile(HAPPLICATION, LPSTR, ULONG, ULONG, BYTE*, ULONG*) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_WriteFile(HAPPLICATION, LPSTR, ULONG, BYTE*, ULONG) { return SAR_NOTSUPPORTYETERR; }

SOFTSKF_EXPORT ULONG SKF_CreateContainer(HAPPLICATION hApplication, LPSTR szContainerName, HCONTAINER* phContainer) {
  return guarded([&]() -> ULONG {
    std::string name;
    // An empty container name is refused here. DeleteContainer and OpenContainer accept one and
    // answer SAR_FILE_NOT_EXIST.
    if (!phContainer || !readText(szContainerName, kMaxContainerName, name) || name.empty())
      return SAR_INVALIDPARAMERR;
    ULONG rv = withApp(hApplication, true, [&](AppRecord& app, bool loggedIn, bool& save) -> ULONG {
      if (!loggedIn) return SAR_USER_NOT_LOGGED_IN;
      if (app.findContainer(name)) return SAR_FILE_ALREADY_EXIST;
      // The new container keeps ContainerRecord's default type and empty key slots until a key
      // pair is generated.
      ContainerRecord c;
      c.name = name;
      app.containers.push_back(c);
      save = true;
      return SAR_OK;
    });
    if (rv == SAR_OK) *phContainer = openContainer(hApplication, name);
    return rv;
  });
}

SOFTSKF_EXPORT ULONG SKF_DeleteContainer(HAPPLICATION hApplication, LPSTR szContainerName) {
  return guarded([&]() -> ULONG {
    std::string name;
    if (!readText(szContainerName, kMaxContainerName, name)) return SAR_INVALIDPARAMERR;
    return withApp(hApplication, true, [&](AppRecord& app, bool loggedIn, bool& save) -> ULONG {
      if (!loggedIn) return SAR_USER_NOT_LOGGED_IN;
      // Only the first container with the name is removed. Container handles already open on it
      // stay in the handle table.
      for (auto it = app.containers.begin(); it != app.containers.end(); ++it) {
        if (it->name == name) {
          app.containers.erase(it);
          save = true;
          return SAR_OK;
        }
      }
      return SAR_FILE_NOT_EXIST;
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_OpenContainer(HAPPLICATION hApplication, LPSTR szContainerName, HCONTAINER* phContainer) {
  return guarded([&]() -> ULONG {
    std::string name;
    if (!phContainer || !readText(szContainerName, kMaxContainerName, name)) return SAR_INVALIDPARAMERR;
    AppRef ref;
    // The application lookup here serves only the fault check. An unknown handle skips the check
    // and is then reported by withApp.
    if (findApp(hApplication, ref)) {
      wipe(ref.dataKey);
      if (ULONG fault = injectedFault(ref.token, "SKF_OpenContainer")) return fault;
    }
    // Opening is a read-only transaction and needs no login.
    ULONG rv = withApp(hApplication, false, [&](AppRecord& app, bool, bool&) -> ULONG {
      return app.findContainer(name) ? SAR_OK : SAR_FILE_NOT_EXIST;
    });
    if (rv == SAR_OK) *phContainer = openContainer(hApplication, name);
    return rv;
  });
}

SOFTSKF_EXPORT ULONG SKF_CloseContainer(HCONTAINER hContainer) {
  return guarded([&] { return closeContainer(hContainer) ? SAR_OK : SAR_INVALIDHANDLEERR; });
}

SOFTSKF_EXPORT ULONG SKF_EnumContainer(HAPPLICATION hApplication, LPSTR szContainerName, ULONG* pulSize) {
  return guarded([&]() -> ULONG {
    return withApp(hApplication, false, [&](AppRecord& app, bool, bool&) -> ULONG {
      std::vector<std::string> names;
      for (const auto& c : app.containers) names.push_back(c.name);
      return copyNameList(names, szContainerName, pulSize);
    });
  });
}

SOFTSKF_EXPORT ULONG SKF_GetContainerType(HCONTAINER hContainer, ULONG* pulContainerType) {
  return guarded([&]() -> ULONG {
    if (!pulContainerType) return SAR_INVALIDPARAMERR;
    // Need::Nothing lets the type be read without a login.
    return withContainer(hContainer, false, Need::Nothing, [&](ContainerScope& s) -> ULONG {
      *pulContainerType = s.container.type;
      return SAR_OK;
    });
  });
}
