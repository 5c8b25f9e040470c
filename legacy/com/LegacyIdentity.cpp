/*
 * Defines the fixed identity of the legacy object server: the class, interface and AppID GUIDs,
 * the type library describing the ver property and the two-argument reqHdl method, the
 * registration scripts, and the ServerDescription that ties them to a factory for LumSigvaleCtl.
 * The scripts and the description take GUID text from upper() of these same constants. The
 * registry entries, the type library and the error information therefore name identical
 * identifiers.
 */
#include "legacy/com/LegacyIdentity.h"

#include "legacy/com/LumSigvaleCtl.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

using platform::objsrv::guidOf;
using platform::objsrv::InvokeKind;
using platform::objsrv::RegistryScript;
using platform::objsrv::ScriptKey;
using Removal = platform::objsrv::ScriptKey::Removal;

const platform::objsrv::Guid kClsidLumSigvaleCtl = guidOf("{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}");
const platform::objsrv::Guid kIidILumSigvaleCtl = guidOf("{FE6302E2-5B6E-4386-914B-EAE555149320}");
const platform::objsrv::Guid kAppIdLumSigvale = guidOf("{E4090A89-7EAD-4C94-BCCF-655957D52A96}");

// Library version 1.0; each member entry gives its dispatch id, invocation kind, argument count
// and help text.
const platform::objsrv::TypeLibInfo kTypeLib{
    guidOf("{E772821C-9CEF-4E46-A379-728B86544D8B}"),
    "LumSigvaleLib",
    1,
    0,
    0,  // locale neutral
    {{kIidILumSigvaleCtl,
      "ILumSigvaleCtl",
      {{kDispidVer, u"ver", InvokeKind::PropertyGet, 0, u"属性 ver"},
       {kDispidReqHdl, u"reqHdl", InvokeKind::Method, 2, u"方法reqHdl"}},
      u"ILumSigvaleCtl 接口"}},
    u"LumSigvale 1.0 类型库",
};

namespace {

std::u16string u16(const std::string& s) { return text::toU16(s); }

}  // namespace

RegistryScript appIdScript() {
  RegistryScript s;
  s.resourceId = 101;
  // %APPID% in the keys below is replaced by this upper-case AppID text.
  s.variables = {{u"APPID", u16(kAppIdLumSigvale.upper())}};
  // The AppID root is NoRemove, so unregistering deletes only the two subkeys written here.
  s.keys = {{u"AppID",
             Removal::NoRemove,
             std::nullopt,
             {},
             {{u"%APPID%", Removal::Normal, std::u16string(kProjectName)},
              {u"LumSigvale.EXE", Removal::Normal, std::nullopt, {{u"AppID", u"%APPID%"}}}}}};
  return s;
}

RegistryScript classScript() {
  const std::u16string clsid = u16(kClsidLumSigvaleCtl.upper());
  const std::u16string progId = u16(kProgId), viProgId = u16(kVersionIndependentProgId);
  const std::u16string description = kClassDescription;
  RegistryScript s;
  s.resourceId = 102;
  s.keys = {
      {progId, Removal::Normal, description, {}, {{u"CLSID", Removal::Normal, clsid}}},
      {viProgId,
       Removal::Normal,
       description,
       {},
       {{u"CLSID", Removal::Normal, clsid}, {u"CurVer", Removal::Normal, progId}}},
      {u"CLSID",
       Removal::NoRemove,
       std::nullopt,
       {},
       {{clsid,
         Removal::ForceRemove,
         description,
         {},
         {{u"ProgID", Removal::Normal, progId},
          {u"VersionIndependentProgID", Removal::Normal, viProgId},
          {u"Programmable", Removal::ForceRemove},
          {u"LocalServer32", Removal::Normal, std::u16string(u"%MODULE%")},
          {u"TypeLib", Removal::Normal, u16(kTypeLib.libid.upper())}}}}},
  };
  return s;
}

platform::objsrv::ServerDescription legacyServer() {
  platform::objsrv::ServerDescription s;
  s.name = "LumSigvale";
  s.defaultPort = kDefaultPort;
  s.typeLib = &kTypeLib;
  s.summary =
      "  The legacy certificate assistant: a self-contained local object server on loopback whose\n"
      "  LumSigvaleCtl object answers requests of web pages and client programs.\n";
  // The factory builds a fresh LumSigvaleCtl on each call.
  s.classes.push_back({kClsidLumSigvaleCtl, kClassDescription, kProgId,
                       [] { return std::make_unique<LumSigvaleCtl>(); }, kVersionIndependentProgId});
  // The AppID script, resource 101, comes before the class script, resource 102.
  s.scripts = {appIdScript(), classScript()};
  return s;
}

}  // namespace sigvale::legacy
