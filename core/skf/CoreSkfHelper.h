#pragma once
// The composite token operations the SKF handlers and the token edition share: listing the
// certificates of a provider's devices, finding where a certificate's key is, opening that key,
// and verifying the user PIN with the process's PIN cache and the PIN dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "core/pki/CertAndKeyInfo.h"
#include "core/skf/PinCache.h"
#include "core/skf/SkfKeyHandles.h"

namespace sigvale {

// Marks a key held by an SKF token in PriKeyInfo::providerDevType.
inline constexpr uint32_t kKeyHolderSkf = 2;

// Every certificate of the connected device, appended in application, container, slot order.
uint32_t listDevCerts(const SkfDev& dev, std::vector<CertAndKeyInfo>& out);
// The same for a device named by the provider: connected for the listing, then disconnected.
uint32_t listDevCerts(const SkfProv& prov, const std::u16string& devName, std::vector<CertAndKeyInfo>& out);
// Every certificate of every present device of the provider.
uint32_t listCert(const SkfProv& prov, std::vector<CertAndKeyInfo>& out);
uint32_t devIsEmpty(const SkfProv& prov, const std::u16string& devName, bool& empty);

// True when a device listing's result means "no device present" rather than a failure.
bool noDevicePresent(uint32_t listed, const std::vector<std::u16string>& devices);

// Whether the open container's slot holds the certificate's key (compared by canonical encoding).
bool slotHoldsKeyOf(const SkfContainer& container, bool signSlot, const Cert& cert);

// Where the certificate's key is: device name, appName, containerName and isSignKey. 0x212D0001
// when the provider has no device, 0xFFFFFFFF when no device holds the key (outputs untouched).
uint32_t findPriKeyInfoAndDevNameByCert(const Cert& cert, const SkfProv& prov, std::u16string& devName,
                                        PriKeyInfo& info);

// Opens device, application and container of a key location and binds the key to it.
// 0x212D0002 when a handle is already open.
uint32_t openSkfPriKey(const SkfProv& prov, const std::u16string& devName, const PriKeyInfo& info,
                       SkfKeyHandles& handles);
// The same for the first listed certificate record whose container has that name; 0xFFFFFFFF
// when no device (or no present device) has one.
uint32_t openSkfPriKeyByContainer(const SkfProv& prov, const std::u16string& containerName,
                                  SkfKeyHandles& handles);

// Verifies the user PIN: the cached PIN of the device when fresh, else the dialog's. A PIN the
// device accepted is cached again. retryCount is what the device reported.
uint32_t verifyUserPIN(const SkfDev& dev, const SkfApp& app, const std::u16string& text1, const std::u16string& text2,
                       uint32_t& retryCount, std::u16string& pin, PinCache& cache = PinCache::instance());
// 0 and the PIN when the device has a fresh entry, else 0xFFFFFFFF.
uint32_t getPinCache(const SkfDev& dev, std::string& pin, PinCache& cache = PinCache::instance());
uint32_t setPinCache(const SkfDev& dev, const std::string& pin, PinCache& cache = PinCache::instance());

}  // namespace sigvale
