// Access control entry points: PIN verification, change, unblock and information.
#include "softskf/Boundary.h"
#include "softskf/Handles.h"
#include "softskf/PinService.h"
#include "softskf/Sealing.h"

using namespace softskf;

namespace {

// Reads a PIN argument; the copy is wiped by its owner.
bool readPin(const char* p, std::string& out) { return readText(p, 256, out); }

// Holds a PIN read from the caller and wipes it in its destructor, so every return path clears the
// copy, early parameter errors included.
struct PinText {
  std::string value;
  ~PinText() { wipe(value); }
};

}  // namespace

SOFTSKF_EXPORT ULONG SKF_ChangeDevAuthKey(DEVHANDLE, BYTE*, ULONG) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_DevAuth(DEVHANDLE, BYTE*, ULONG) { return SAR_NOTSUPPORTYETERR; }

SOFTSKF_EXPORT ULONG SKF_VerifyPIN(HAPPLICATION hApplication, ULONG ulPINType, LPSTR szPIN, ULONG* pulRetryCount) {
  return guarded([&]() -> ULONG {
    AppRef app;
    PinText pin;
    if (ULONG rv = requireApp(hApplication, app)) return rv;
    // requireApp copies the handle's cached data key into `app`. These entry points do not need
    // it, so the copy is wiped at once.
    wipe(app.dataKey);
    // The retry-count pointer is required even for a correct PIN. A PIN longer than the 256 bound
    // of readText, or a null one, is rejected before any PIN check.
    if (!pulRetryCount || !readPin(szPIN, pin.value)) return SAR_INVALIDPARAMERR;
    Bytes dataKey;
    ULONG rv = verifyPin(app.token, app.app, ulPINType, pin.value, pulRetryCount, dataKey);
    // Only a successful check records the login. setLogin stores its own copy of the derived data
    // key, which is why the local one is wiped afterwards on every path.
    if (rv == SAR_OK) setLogin(hApplication, ulPINType, dataKey);
    wipe(dataKey);
    return rv;
  });
}

SOFTSKF_EXPORT ULONG SKF_ChangePIN(HAPPLICATION hApplication, ULONG ulPINType, LPSTR szOldPin, LPSTR szNewPin,
                                   ULONG* pulRetryCount) {
  return guarded([&]() -> ULONG {
    AppRef app;
    PinText oldPin, newPin;
    if (ULONG rv = requireApp(hApplication, app)) return rv;
    wipe(app.dataKey);
    if (!pulRetryCount || !readPin(szOldPin, oldPin.value) || !readPin(szNewPin, newPin.value))
      return SAR_INVALIDPARAMERR;
    return changePin(app.token, app.app, ulPINType, oldPin.value, newPin.value, pulRetryCount);
  });
}

SOFTSKF_EXPORT ULONG SKF_GetPINInfo(HAPPLICATION hApplication, ULONG ulPINType, ULONG* pulMaxRetryCount,
                                    ULONG* pulRemainRetryCount, BOOL* pbDefaultPin) {
  return guarded([&]() -> ULONG {
    AppRef app;
    if (ULONG rv = requireApp(hApplication, app)) return rv;
    wipe(app.dataKey);
    return pinInfo(app.token, app.app, ulPINType, pulMaxRetryCount, pulRemainRetryCount, pbDefaultPin);
  });
}

SOFTSKF_EXPORT ULONG SKF_UnblockPIN(HAPPLICATION hApplication, LPSTR szAdminPIN, LPSTR szNewUserPIN,
                                    ULONG* pulRetryCount) {
  return guarded([&]() -> ULONG {
    AppRef app;
    PinText adminPin, newPin;
    if (ULONG rv = requireApp(hApplication, app)) return rv;
    wipe(app.dataKey);
    if (!pulRetryCount || !readPin(szAdminPIN, adminPin.value) || !readPin(szNewUserPIN, newPin.value))
      return SAR_INVALIDPARAMERR;
    return unblockPin(app.token, app.app, adminPin.value, newPin.value, pulRetryCount);
  });
}

SOFTSKF_EXPORT ULONG SKF_ClearSecureState(HAPPLICATION hApplication) {
  return guarded([&]() -> ULONG {
    AppRef app;
    // findApp is used instead of requireApp, so the login state is cleared even when the token is
    // no longer plugged.
    if (!findApp(hApplication, app)) return SAR_INVALIDHANDLEERR;
    wipe(app.dataKey);
    clearLogin(hApplication);
    return SAR_OK;
  });
}
