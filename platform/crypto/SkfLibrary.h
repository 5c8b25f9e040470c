#pragma once
// An SKF (GM/T 0016) vendor library loaded by path for the token CSP engine: the entry points
// the engine uses, bound by name. Libraries are loaded once per path and never unloaded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "softskf/SkfTypes.h"

namespace sigvale::platform {

struct SkfLibrary {
  ULONG (*EnumDev)(BOOL, LPSTR, ULONG*) = nullptr;
  ULONG (*ConnectDev)(LPSTR, DEVHANDLE*) = nullptr;
  ULONG (*DisConnectDev)(DEVHANDLE) = nullptr;
  ULONG (*EnumApplication)(DEVHANDLE, LPSTR, ULONG*) = nullptr;
  ULONG (*OpenApplication)(DEVHANDLE, LPSTR, HAPPLICATION*) = nullptr;
  ULONG (*VerifyPIN)(HAPPLICATION, ULONG, LPSTR, ULONG*) = nullptr;
  ULONG (*EnumContainer)(HAPPLICATION, LPSTR, ULONG*) = nullptr;
  ULONG (*CreateContainer)(HAPPLICATION, LPSTR, HCONTAINER*) = nullptr;
  ULONG (*DeleteContainer)(HAPPLICATION, LPSTR) = nullptr;
  ULONG (*OpenContainer)(HAPPLICATION, LPSTR, HCONTAINER*) = nullptr;
  ULONG (*GetContainerType)(HCONTAINER, ULONG*) = nullptr;
  ULONG (*GenECCKeyPair)(HCONTAINER, ULONG, ECCPUBLICKEYBLOB*) = nullptr;
  ULONG (*GenRSAKeyPair)(HCONTAINER, ULONG, RSAPUBLICKEYBLOB*) = nullptr;
  ULONG (*ImportECCKeyPair)(HCONTAINER, ENVELOPEDKEYBLOB*) = nullptr;
  ULONG (*ExportPublicKey)(HCONTAINER, BOOL, BYTE*, ULONG*) = nullptr;
  ULONG (*ImportCertificate)(HCONTAINER, BOOL, BYTE*, ULONG) = nullptr;
  ULONG (*ExportCertificate)(HCONTAINER, BOOL, BYTE*, ULONG*) = nullptr;
  ULONG (*ECCSignData)(HCONTAINER, BYTE*, ULONG, ECCSIGNATUREBLOB*) = nullptr;
  ULONG (*RSASignData)(HCONTAINER, BYTE*, ULONG, BYTE*, ULONG*) = nullptr;
  ULONG (*RSADecrypt)(HCONTAINER, BYTE*, ULONG, BYTE*, ULONG*) = nullptr;
  ULONG (*PrvKeyDecrypt)(HCONTAINER, ULONG, ECCCIPHERBLOB*, BYTE*, ULONG*) = nullptr;

  // True when every entry point but the optional RSADecrypt is bound.
  bool complete() const;
};

// The library at `path` (UTF-8), bound; null when it cannot be loaded or lacks an entry point.
std::shared_ptr<const SkfLibrary> loadSkfLibrary(const std::string& path);

// Two-call helpers: a name list split at its NULs, and bytes of a size-query call.
using SkfNameCall = std::function<ULONG(char*, ULONG*)>;
ULONG skfNames(const SkfNameCall& call, std::vector<std::string>& out);
ULONG skfBytes(const std::function<ULONG(BYTE*, ULONG*)>& call, std::vector<uint8_t>& out);

}  // namespace sigvale::platform
