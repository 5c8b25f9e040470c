#pragma once
// The legacy server's COM identities, type library and registry scripts: one creatable class,
// LumSigvaleCtl, whose dual interface ILumSigvaleCtl has the property ver (DISPID 1) and the
// method reqHdl (DISPID 2).
#include "platform/objsrv/ServerDescription.h"

namespace sigvale::legacy {

extern const platform::objsrv::Guid kClsidLumSigvaleCtl;
extern const platform::objsrv::Guid kIidILumSigvaleCtl;
extern const platform::objsrv::Guid kAppIdLumSigvale;
extern const platform::objsrv::TypeLibInfo kTypeLib;

inline constexpr char kProgId[] = "LumSigvale.LumSigvaleCtl.1";
inline constexpr char kVersionIndependentProgId[] = "LumSigvale.LumSigvaleCtl";
inline constexpr char16_t kClassDescription[] = u"LumSigvaleCtl Class";
inline constexpr char16_t kProjectName[] = u"LumSigvale";  // string resource 100

inline constexpr int32_t kDispidVer = 1;
inline constexpr int32_t kDispidReqHdl = 2;
inline constexpr uint16_t kDefaultPort = 51881;

// Script 101 (the AppID) and script 102 (the class and its ProgIDs).
platform::objsrv::RegistryScript appIdScript();
platform::objsrv::RegistryScript classScript();

// The server as registration and serving see it.
platform::objsrv::ServerDescription legacyServer();

}  // namespace sigvale::legacy
