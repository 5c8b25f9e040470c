#include "core/skf/CoreSkfHelper.h"

#include <algorithm>

#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/skf/PinDialog.h"
#include "core/skf/SkfBlobs.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

void wipe(std::string& s) { std::fill(s.begin(), s.end(), '\0'); }
void wipe(std::u16string& s) { std::fill(s.begin(), s.end(), u'\0'); }

// Adds the records of one container's two slots (signature first).
void listContainerCerts(const SkfContainer& container, const std::u16string& appName,
                        const std::u16string& containerName, std::vector<CertAndKeyInfo>& out) {
  for (bool signSlot : {true, false}) {
    BinData der;
    CertAndKeyInfo record;
    if (container.exportCert(signSlot, der) != rc::kOk || record.cert.init(der) != rc::kOk) continue;
    BinData blob;
    record.hasKey = container.exportPublicKey(signSlot, blob) == rc::kOk;
    record.priKeyInfo.providerDevType = kKeyHolderSkf;
    record.priKeyInfo.isSignKey = signSlot;
    if (record.hasKey) {
      record.priKeyInfo.appName = appName;
      record.priKeyInfo.containerName = containerName;
    }
    out.push_back(std::move(record));
  }
}

// Whether the slot's public key is the certificate's (compared by canonical encoding).
bool slotMatches(const SkfContainer& container, bool signSlot, const BinData& certKey) {
  BinData blob;
  if (container.exportPublicKey(signSlot, blob) != rc::kOk) return false;
  std::unique_ptr<IPublicKey> key = skfPublicKeyFromBlob(blob);
  BinData encoding;
  return key && key->getEncode(encoding) == rc::kOk && encoding.equals(certKey);
}

// Visits every container of every application of the connected device, in enumeration order;
// the visitor answers true to stop. Application and container failures end the walk with
// their code.
template <class Visit>
uint32_t forEachContainer(const SkfDev& dev, Visit visit) {
  std::vector<std::u16string> apps;
  if (uint32_t rv = dev.listApps(apps)) return rv;
  for (const std::u16string& appName : apps) {
    SkfApp app;
    if (uint32_t rv = dev.openApp(appName, app)) return rv;
    std::vector<std::u16string> containers;
    app.listContainers(containers);
    for (const std::u16string& containerName : containers) {
      SkfContainer container;
      if (uint32_t rv = app.openContainer(containerName, container)) {
        app.detach();
        return rv;
      }
      const bool stop = visit(appName, containerName, container);
      container.detach();
      if (stop) {
        app.detach();
        return rc::kOk;
      }
    }
    app.detach();
  }
  return rc::kOk;
}

// Searches the connected device for the certificate's key. The answer is the walk's code (a
// device, application or container failure); `found` tells whether the key is there. A
// certificate without a key object is found nowhere.
uint32_t findPriKeyByCert(const SkfDev& dev, const Cert& cert, PriKeyInfo& info, bool& found) {
  found = false;
  std::unique_ptr<IPublicKey> certKey = cert.getPublicKey();
  BinData certEncoding;
  if (!certKey || certKey->getEncode(certEncoding) != rc::kOk) return rc::kOk;
  return forEachContainer(dev, [&](const std::u16string& appName, const std::u16string& containerName,
                                   const SkfContainer& container) {
    const bool sign = slotMatches(container, true, certEncoding);
    if (!sign && !slotMatches(container, false, certEncoding)) return false;
    info.appName = appName;
    info.containerName = containerName;
    info.isSignKey = sign;
    found = true;
    return true;
  });
}

}  // namespace

uint32_t listDevCerts(const SkfDev& dev, std::vector<CertAndKeyInfo>& out) {
  return forEachContainer(dev, [&](const std::u16string& appName, const std::u16string& containerName,
                                   const SkfContainer& container) {
    listContainerCerts(container, appName, containerName, out);
    return false;
  });
}

uint32_t listDevCerts(const SkfProv& prov, const std::u16string& devName, std::vector<CertAndKeyInfo>& out) {
  SkfDev dev;
  if (uint32_t rv = prov.connectDev(devName, dev)) return rv;
  const uint32_t rv = listDevCerts(dev, out);
  dev.disconnect();
  return rv;
}

uint32_t listCert(const SkfProv& prov, std::vector<CertAndKeyInfo>& out) {
  out.clear();
  std::vector<std::u16string> devices;
  if (prov.listDev(devices) != rc::kOk) return rc::kOk;
  for (const std::u16string& name : devices) {
    std::vector<CertAndKeyInfo> records;
    if (uint32_t rv = listDevCerts(prov, name, records)) return rv;
    std::move(records.begin(), records.end(), std::back_inserter(out));
  }
  return rc::kOk;
}

uint32_t devIsEmpty(const SkfProv& prov, const std::u16string& devName, bool& empty) {
  std::vector<CertAndKeyInfo> records;
  const uint32_t rv = listDevCerts(prov, devName, records);
  empty = records.empty();
  return rv;
}

bool noDevicePresent(uint32_t listed, const std::vector<std::u16string>& devices) {
  return listed == rc::kSkfDevListEmpty || listed == rc::kSkfDevListNoBuffer || (listed == rc::kOk && devices.empty());
}

bool slotHoldsKeyOf(const SkfContainer& container, bool signSlot, const Cert& cert) {
  std::unique_ptr<IPublicKey> certKey = cert.getPublicKey();
  BinData certEncoding;
  return certKey && certKey->getEncode(certEncoding) == rc::kOk && slotMatches(container, signSlot, certEncoding);
}

uint32_t findPriKeyInfoAndDevNameByCert(const Cert& cert, const SkfProv& prov, std::u16string& devName,
                                        PriKeyInfo& info) {
  std::vector<std::u16string> devices;
  const uint32_t listed = prov.listDev(devices);
  if (noDevicePresent(listed, devices)) return rc::kSkfNoDevice;
  if (listed != rc::kOk) return listed;
  for (const std::u16string& name : devices) {
    SkfDev dev;
    if (uint32_t rv = prov.connectDev(name, dev)) return rv;
    PriKeyInfo found;
    bool matched = false;
    const uint32_t rv = findPriKeyByCert(dev, cert, found, matched);
    dev.disconnect();
    // A device that fails the search ends it with its code: the key may be on that very device.
    if (rv != rc::kOk) return rv;
    if (!matched) continue;
    devName = name;
    info.appName = found.appName;
    info.containerName = found.containerName;
    info.isSignKey = found.isSignKey;
    return rc::kOk;
  }
  return rc::kGenericFailure;
}

uint32_t openSkfPriKey(const SkfProv& prov, const std::u16string& devName, const PriKeyInfo& info,
                       SkfKeyHandles& handles) {
  if (handles.anyOpen()) return rc::kSkfKeyHandleOpen;
  if (uint32_t rv = prov.connectDev(devName, handles.dev)) return rv;
  if (uint32_t rv = handles.dev.openApp(info.appName, handles.app)) return rv;
  if (uint32_t rv = handles.app.openContainer(info.containerName, handles.container)) return rv;
  return handles.key.bind(&handles.container);
}

uint32_t openSkfPriKeyByContainer(const SkfProv& prov, const std::u16string& containerName,
                                  SkfKeyHandles& handles) {
  std::vector<std::u16string> devices;
  prov.listDev(devices);  // a failure counts as no device
  for (const std::u16string& name : devices) {
    std::vector<CertAndKeyInfo> records;
    if (uint32_t rv = listDevCerts(prov, name, records)) return rv;
    for (const CertAndKeyInfo& r : records) {
      if (r.priKeyInfo.containerName == containerName) return openSkfPriKey(prov, name, r.priKeyInfo, handles);
    }
  }
  // No present device is answered like an absent container: a PIN must not be asked for a key
  // that was never opened.
  return rc::kGenericFailure;
}

uint32_t getPinCache(const SkfDev& dev, std::string& pin, PinCache& cache) {
  return cache.get(dev.serialNumber(), pin) ? rc::kOk : rc::kGenericFailure;
}

uint32_t setPinCache(const SkfDev& dev, const std::string& pin, PinCache& cache) {
  cache.set(dev.serialNumber(), pin);
  return rc::kOk;
}

uint32_t verifyUserPIN(const SkfDev& dev, const SkfApp& app, const std::u16string& text1, const std::u16string& text2,
                       uint32_t& retryCount, std::u16string& pin, PinCache& cache) {
  if (!dev.isOpen() || !app.isOpen()) return rc::kSkfNotOpen;
  const std::string serial = dev.serialNumber();
  std::string u8;
  if (!cache.get(serial, u8)) {
    if (uint32_t rv = askPinDialog(text1, text2, u8)) return rv;
  }
  std::u16string candidate = text::toU16(u8);
  ULONG retry = 0;
  const uint32_t rv = app.verifyUserPin(candidate, &retry);
  retryCount = retry;
  log().info("verify user PIN : {:#010x}, retry count {}", rv, retry);
  // Only an accepted PIN is kept: a refused one would be resubmitted for 300 seconds and spend
  // the token's tries. Without a serial the token cannot be told apart from others: not kept.
  if (rv == rc::kOk && !serial.empty()) cache.set(serial, u8);
  if (rv == rc::kOk) pin = candidate;
  wipe(u8);
  wipe(candidate);
  return rv;
}

}  // namespace sigvale
