// Device entry points: enumeration, connection, device information, random bytes.
#include <openssl/rand.h>

#include "softskf/Boundary.h"
#include "softskf/Handles.h"
#include "softskf/TokenStore.h"

using namespace softskf;

namespace {

// Fails with SAR_INVALIDHANDLEERR for an unknown handle, and with SAR_DEVICE_REMOVED when
// tokenPlugged reports the token gone.
ULONG pluggedDevice(DEVHANDLE h, DeviceRef& dev) {
  if (!findDevice(h, dev)) return SAR_INVALIDHANDLEERR;
  return tokenPlugged(dev.token) ? SAR_OK : SAR_DEVICE_REMOVED;
}

// Zero-fills the fixed field and copies at most len - 1 bytes, so the text is always
// NUL-terminated. For example, a 40-character label in a 32-byte field keeps its first 31
// characters. `len` must be at least 1.
void putText(CHAR* field, size_t len, const std::string& s) {
  std::memset(field, 0, len);
  std::memcpy(field, s.data(), std::min(s.size(), len - 1));
}

}  // namespace

SOFTSKF_EXPORT ULONG SKF_WaitForDevEvent(LPSTR, ULONG*, ULONG*) { return SAR_NOTSUPPORTYETERR; }
SOFTSKF_EXPORT ULONG SKF_CancelWaitForDevEvent() { return SAR_NOTSUPPORTYETERR; }

SOFTSKF_EXPORT ULONG SKF_EnumDev(BOOL bPresent, LPSTR szNameList, ULONG* pulSize) {
  return guarded([&] {
    // Plugged tokens come first. With `bPresent` false, the names from listTokens(false) are
    // appended after them.
    std::vector<std::string> names = listTokens(true);
    if (!bPresent) {
      for (auto& n : listTokens(false)) names.push_back(n);
    }
    return copyNameList(names, szNameList, pulSize);
  });
}

SOFTSKF_EXPORT ULONG SKF_ConnectDev(LPSTR szName, DEVHANDLE* phDev) {
  return guarded([&]() -> ULONG {
    std::string name;
    if (!phDev || !readText(szName, 64, name)) return SAR_INVALIDPARAMERR;
    if (!tokenPlugged(name)) return SAR_DEVICE_REMOVED;
    *phDev = openDevice(name);
    return SAR_OK;
  });
}

SOFTSKF_EXPORT ULONG SKF_DisConnectDev(DEVHANDLE hDev) {
  return guarded([&] { return closeDevice(hDev) ? SAR_OK : SAR_INVALIDHANDLEERR; });
}

SOFTSKF_EXPORT ULONG SKF_GetDevState(LPSTR szDevName, ULONG* pulDevState) {
  return guarded([&]() -> ULONG {
    std::string name;
    if (!pulDevState || !readText(szDevName, 64, name)) return SAR_INVALIDPARAMERR;
    *pulDevState = tokenPlugged(name) ? DEV_PRESENT_STATE : DEV_ABSENT_STATE;
    return SAR_OK;
  });
}

SOFTSKF_EXPORT ULONG SKF_SetLabel(DEVHANDLE hDev, LPSTR szLabel) {
  return guarded([&]() -> ULONG {
    DeviceRef dev;
    std::string label;
    if (ULONG rv = pluggedDevice(hDev, dev)) return rv;
    // The 31-character bound matches what putText can keep in the label field.
    if (!readText(szLabel, 31, label)) return SAR_INVALIDPARAMERR;
    // The label is written through an exclusive transaction, so it is saved immediately.
    TokenTxn txn(dev.token, true);
    if (txn.status()) return txn.status();
    txn.record().label = label;
    return txn.save();
  });
}

SOFTSKF_EXPORT ULONG SKF_GetDevInfo(DEVHANDLE hDev, DEVINFO* pDevInfo) {
  return guarded([&]() -> ULONG {
    DeviceRef dev;
    if (!pDevInfo) return SAR_INVALIDPARAMERR;
    if (ULONG rv = pluggedDevice(hDev, dev)) return rv;
    TokenTxn txn(dev.token, false);
    if (txn.status()) return txn.status();
    const TokenRecord& t = txn.record();
    // Everything except the four text fields is a fixed value. TotalSpace and FreeSpace are both
    // 1u << 20, which is 1048576.
    DEVINFO info{};
    info.Version = {1, 0};
    putText(info.Manufacturer, sizeof info.Manufacturer, t.manufacturer);
    putText(info.Issuer, sizeof info.Issuer, t.issuer);
    putText(info.Label, sizeof info.Label, t.label);
    putText(info.SerialNumber, sizeof info.SerialNumber, t.serial);
    info.HWVersion = {1, 0};
    info.FirmwareVersion = {1, 0};
    info.AlgSymCap = SGD_SMS4_ECB;
    info.AlgAsymCap = SGD_RSA | SGD_SM2_1 | SGD_SM2_3;
    info.AlgHashCap = SGD_SM3 | SGD_SHA1 | SGD_SHA256;
    info.TotalSpace = 1u << 20;
    info.FreeSpace = 1u << 20;
    info.MaxECCBufferSize = 4096;
    info.MaxBufferSize = 4096;
    *pDevInfo = info;
    return SAR_OK;
  });
}

SOFTSKF_EXPORT ULONG SKF_LockDev(DEVHANDLE hDev, ULONG) {
  return guarded([&] {
    DeviceRef dev;
    // Only the handle and the plugged state are checked. The timeout argument is not used and no
    // lock is taken.
    return pluggedDevice(hDev, dev);
  });
}

SOFTSKF_EXPORT ULONG SKF_UnlockDev(DEVHANDLE hDev) {
  return guarded([&] {
    DeviceRef dev;
    return pluggedDevice(hDev, dev);
  });
}

SOFTSKF_EXPORT ULONG SKF_Transmit(DEVHANDLE, BYTE*, ULONG, BYTE*, ULONG*) { return SAR_NOTSUPPORTYETERR; }

SOFTSKF_EXPORT ULONG SKF_GenRandom(DEVHANDLE hDev, BYTE* pbRandom, ULONG ulRandomLen) {
  return guarded([&]() -> ULONG {
    DeviceRef dev;
    if (ULONG rv = pluggedDevice(hDev, dev)) return rv;
    // A null buffer is allowed only with a zero length, which then succeeds without touching
    // OpenSSL.
    if (!pbRandom && ulRandomLen) return SAR_INVALIDPARAMERR;
    // The 1 MiB cap keeps the cast to int below INT_MAX. RAND_bytes returns 1 on success.
    if (ulRandomLen > (1u << 20)) return SAR_INDATALENERR;
    return ulRandomLen == 0 || RAND_bytes(pbRandom, static_cast<int>(ulRandomLen)) == 1 ? SAR_OK : SAR_GENRANDERR;
  });
}
