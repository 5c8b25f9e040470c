#pragma once
// Runs one operation on a container's record inside a token transaction, with the handle,
// presence and login checks every container operation shares.
#include "softskf/Handles.h"
#include "softskf/Sealing.h"
#include "softskf/TokenStore.h"

namespace softskf {

struct ContainerScope {
  HANDLE appHandle;
  TokenRecord& token;
  AppRecord& app;
  ContainerRecord& container;
  const Bytes& dataKey;  // empty unless the user is logged in
  bool save = false;     // set by an operation that changed the record
};

enum class Need { Nothing, UserLogin };

template <class F>
ULONG withContainer(HCONTAINER h, bool exclusive, Need need, F&& body) {
  ContainerRef ref;
  if (!findContainer(h, ref)) return SAR_INVALIDHANDLEERR;
  struct Wiper {
    Bytes& b;
    ~Wiper() { wipe(b); }
  } wiper{ref.app.dataKey};
  if (need == Need::UserLogin && !ref.app.userLoggedIn) return SAR_USER_NOT_LOGGED_IN;
  TokenTxn txn(ref.app.token, exclusive);
  if (txn.status()) return txn.status();
  AppRecord* app = txn.record().findApp(ref.app.app);
  if (!app) return SAR_APPLICATION_NOT_EXISTS;
  ContainerRecord* c = app->findContainer(ref.container);
  if (!c) return SAR_INVALIDHANDLEERR;  // deleted since it was opened
  ContainerScope scope{ref.appHandle, txn.record(), *app, *c, ref.app.dataKey};
  ULONG rv = body(scope);
  if (rv == SAR_OK && scope.save) rv = txn.save();
  return rv;
}

// Seals a private key for one slot of one container.
inline Bytes sealPrivate(const ContainerScope& s, bool signSlot, const Bytes& priv) {
  return seal(s.dataKey, priv, s.container.name + (signSlot ? "/sign" : "/exchange"));
}

inline ULONG unsealPrivate(const ContainerScope& s, bool signSlot, Bytes& priv) {
  const KeySlot& slot = s.container.slot(signSlot);
  if (slot.sealedPrivate.empty()) return SAR_KEYNOTFOUNTERR;
  return unseal(s.dataKey, slot.sealedPrivate, s.container.name + (signSlot ? "/sign" : "/exchange"), priv)
             ? SAR_OK
             : SAR_FAIL;
}

}  // namespace softskf
