/*
 * Writes and removes a server's registry entries under Software\Classes of the machine or user
 * hive, and reads class data back through HKEY_CLASSES_ROOT. Writes go through a Steps chain that
 * keeps the first failing status and skips every later step. inClasses wraps the whole chain in
 * one registry transaction and commits only when all steps succeeded. Registration either writes
 * the class keys itself or, when the server carries registry scripts, applies those instead; the
 * type library and its interfaces are written in both cases.
 */
#include "platform/objsrv/Registration.h"

#include "platform/objsrv/ServerMain.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::platform::objsrv {

namespace {

// Automation's proxy for dual and OLE-automation interfaces.
constexpr char16_t kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";
// The type library lives in the executable; this names the platform it was built for.
constexpr char16_t kSysKind[] = u"linux";

HRESULT fromStatus(LSTATUS status) {
  if (status == static_cast<LSTATUS>(ERROR_SUCCESS)) return S_OK;
  // Win32 codes become failures in the Win32 facility, so status 5 gives 0x80070005. Only the low
  // 16 bits of the status are kept.
  return 0x80070000u | (static_cast<uint32_t>(status) & 0xFFFFu);
}

HKEY rootOf(RegScope scope) { return scope == RegScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::u16string u16(const std::string& s) { return text::toU16(s); }

// The class key uses the lower-case CLSID, while the ProgID's CLSID value and the TypeLib and
// Interface keys use the upper-case form.
std::u16string classKeyPath(const Guid& clsid) { return u"CLSID\\" + u16(clsid.lower()); }

// Runs the steps one by one and stops at the first failure.
class Steps {
 public:
  // The classes key must outlive the chain. The status starts at success and, once a step fails,
  // keeps that step's code.
  explicit Steps(RegKey& classes) : classes_(classes) {}
  Steps& setString(std::u16string_view path, std::u16string_view name, std::u16string_view value) {
    if (status_ != static_cast<LSTATUS>(ERROR_SUCCESS)) return *this;
    RegKey k;
    status_ = k.create(classes_.get(), path);
    if (status_ == static_cast<LSTATUS>(ERROR_SUCCESS)) status_ = k.setString(name, value);
    return *this;
  }
  Steps& createKey(std::u16string_view path) {
    if (status_ != static_cast<LSTATUS>(ERROR_SUCCESS)) return *this;
    RegKey k;
    status_ = k.create(classes_.get(), path);
    return *this;
  }
  Steps& deleteTree(std::u16string_view path) {
    if (status_ != static_cast<LSTATUS>(ERROR_SUCCESS)) return *this;
    // Only existing keys: a failed delete would spoil the surrounding transaction.
    RegKey probe;
    // Only a missing key is skipped. Any other open failure still goes on to deleteTree, and its
    // status is then kept.
    if (probe.open(classes_.get(), path) == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) return *this;
    // The probe's handle is closed before the key is deleted.
    probe.reset();
    status_ = classes_.deleteTree(path);
    return *this;
  }
  // Removes a key left without subkeys and values (a type library's key after its last version).
  Steps& deleteIfEmpty(std::u16string_view path) {
    if (status_ != static_cast<LSTATUS>(ERROR_SUCCESS)) return *this;
    RegKey probe;
    std::vector<std::u16string> keys, values;
    // Any failure to open or list the key leaves the key in place and does not change the status.
    if (probe.open(classes_.get(), path) != static_cast<LSTATUS>(ERROR_SUCCESS) ||
        probe.subKeyNames(keys) != static_cast<LSTATUS>(ERROR_SUCCESS) ||
        probe.valueNames(values) != static_cast<LSTATUS>(ERROR_SUCCESS) || !keys.empty() || !values.empty()) {
      return *this;
    }
    probe.reset();
    status_ = classes_.deleteTree(path);
    return *this;
  }
  // Any other step that answers a status.
  template <typename Fn>
  Steps& run(Fn&& fn) {
    if (status_ == static_cast<LSTATUS>(ERROR_SUCCESS)) status_ = fn();
    return *this;
  }
  LSTATUS status() const { return status_; }

 private:
  RegKey& classes_;
  LSTATUS status_ = ERROR_SUCCESS;
};

void writeClass(Steps& steps, const CoclassDescription& c, const TypeLibInfo& lib, const std::u16string& exe) {
  const std::u16string key = classKeyPath(c.clsid);
  // The old class key is removed first, so no subkey from an earlier registration survives.
  steps.deleteTree(key)
      .setString(key, u"", c.description)
      .createKey(key + u"\\Programmable")
      .setString(key + u"\\LocalServer32", u"", u"\"" + exe + u"\"")
      .setString(key + u"\\LocalServer32", u"ServerExecutable", exe)
      .setString(key + u"\\TypeLib", u"", u16(lib.libid.lower()))
      .setString(key + u"\\Version", u"", u16(lib.versionText()));
  if (!c.progId.empty()) {
    const std::u16string progId = u16(c.progId);
    // The ProgID key is also rebuilt from scratch, and it points back to the class with the
    // upper-case CLSID.
    steps.setString(key + u"\\ProgID", u"", progId)
        .deleteTree(progId)
        .setString(progId, u"", c.description)
        .setString(progId + u"\\CLSID", u"", u16(c.clsid.upper()));
  }
}

void writeTypeLib(Steps& steps, const TypeLibInfo& lib, const std::u16string& exe) {
  const std::u16string libKey = u"TypeLib\\" + u16(lib.libid.upper()) + u"\\" + u16(lib.versionText());
  // Everything up to and including the last '/': "/opt/app/server" gives "/opt/app/". A path
  // without '/' gives an empty directory, because npos plus one wraps to 0.
  const std::u16string dir = exe.substr(0, exe.rfind(u'/') + 1);
  steps.deleteTree(libKey)
      .setString(libKey, u"", lib.helpString.empty() ? u16(lib.name) : lib.helpString)
      .setString(libKey + u"\\0\\" + kSysKind, u"", exe)
      .setString(libKey + u"\\FLAGS", u"", u"0")
      .setString(libKey + u"\\HELPDIR", u"", dir);
  for (const auto& itf : lib.interfaces) {
    const std::u16string k = u"Interface\\" + u16(itf.iid.upper());
    steps.deleteTree(k)
        .setString(k, u"", u16(itf.name))
        .setString(k + u"\\ProxyStubClsid32", u"", kAutomationProxy)
        .setString(k + u"\\TypeLib", u"", u16(lib.libid.upper()))
        .setString(k + u"\\TypeLib", u"Version", u16(lib.versionText()));
  }
}

void removeTypeLib(Steps& steps, const TypeLibInfo& lib) {
  const std::u16string libKey = u"TypeLib\\" + u16(lib.libid.upper());
  // The LIBID key is removed only once no other version or value is left under it.
  steps.deleteTree(libKey + u"\\" + u16(lib.versionText())).deleteIfEmpty(libKey);
  for (const auto& itf : lib.interfaces) steps.deleteTree(u"Interface\\" + u16(itf.iid.upper()));
}

// Opens Software\Classes of the scope's hive inside one transaction of that hive.
template <typename Fn>
HRESULT inClasses(RegScope scope, Fn&& fn) {
  RegTransaction tx(rootOf(scope));
  // When the transaction cannot be started, the function fails before anything is written.
  if (tx.status() != static_cast<LSTATUS>(ERROR_SUCCESS)) return fromStatus(tx.status());
  RegKey classes;
  LSTATUS s = classes.create(rootOf(scope), u"Software\\Classes");
  if (s == static_cast<LSTATUS>(ERROR_SUCCESS)) {
    Steps steps(classes);
    fn(steps, classes);
    s = steps.status();
  }
  // Commit runs only after every step succeeded; otherwise the failing status is returned without
  // a commit.
  if (s == static_cast<LSTATUS>(ERROR_SUCCESS)) s = tx.commit();
  return fromStatus(s);
}

}  // namespace

HRESULT registerServer(const ServerDescription& server, RegScope scope, const std::string& executablePath) {
  // Without a type library, nothing is written.
  if (server.typeLib == nullptr) return E_INVALIDARG;
  const std::u16string exe = u16(executablePath);
  const ScriptVariables module{{u"MODULE", exe}};
  return inClasses(scope, [&](Steps& steps, RegKey& classes) {
    // Scripts, when present, replace the built-in class keys. The MODULE variable lets them name
    // the executable.
    if (server.scripts.empty()) {
      for (const auto& c : server.classes) writeClass(steps, c, *server.typeLib, exe);
    }
    for (const auto& script : server.scripts) {
      steps.run([&] { return applyRegistryScript(classes.get(), script, module); });
    }
    // Runs after the classes or scripts, inside the same transaction.
    writeTypeLib(steps, *server.typeLib, exe);
  });
}

HRESULT unregisterServer(const ServerDescription& server, RegScope scope) {
  if (server.typeLib == nullptr) return E_INVALIDARG;
  const TypeLibInfo& lib = *server.typeLib;
  // MODULE here is the running executable's own path, not a path passed in by the caller.
  const ScriptVariables module{{u"MODULE", u16(ownExecutablePath())}};
  return inClasses(scope, [&](Steps& steps, RegKey& classes) {
    if (server.scripts.empty()) {
      // Without scripts, this mirrors registerServer: each class key, then its ProgID key, then
      // the type library.
      for (const auto& c : server.classes) {
        steps.deleteTree(classKeyPath(c.clsid));
        if (!c.progId.empty()) steps.deleteTree(u16(c.progId));
      }
      removeTypeLib(steps, lib);
    }
    // The last script goes first, with the type library: they were added in the other order.
    for (auto it = server.scripts.rbegin(); it != server.scripts.rend(); ++it) {
      steps.run([&] { return removeRegistryScript(classes.get(), *it, module); });
      // The type library is removed right after the last script, which is the first one processed
      // here.
      if (it == server.scripts.rbegin()) removeTypeLib(steps, lib);
    }
  });
}

std::optional<Guid> classOfProgId(std::string_view progId) {
  // A ProgID is a plain name: no path separators, so it cannot reach another key.
  if (progId.empty() || progId.find('\\') != std::string_view::npos) return std::nullopt;
  std::u16string value;
  RegKey k;
  // A CLSID subkey directly under the ProgID answers first.
  if (k.open(HKEY_CLASSES_ROOT, u16(std::string(progId)) + u"\\CLSID") == static_cast<LSTATUS>(ERROR_SUCCESS) &&
      k.getString(u"", value) == static_cast<LSTATUS>(ERROR_SUCCESS)) {
    return Guid::parse(text::toU8(value));
  }
  RegKey cur;
  // Otherwise CurVer is followed one level only, and a CurVer that names the ProgID itself is
  // refused.
  if (cur.open(HKEY_CLASSES_ROOT, u16(std::string(progId)) + u"\\CurVer") != static_cast<LSTATUS>(ERROR_SUCCESS) ||
      cur.getString(u"", value) != static_cast<LSTATUS>(ERROR_SUCCESS) || text::toU8(value) == progId) {
    return std::nullopt;
  }
  RegKey target;
  if (target.open(HKEY_CLASSES_ROOT, value + u"\\CLSID") != static_cast<LSTATUS>(ERROR_SUCCESS) ||
      target.getString(u"", value) != static_cast<LSTATUS>(ERROR_SUCCESS)) {
    return std::nullopt;
  }
  // value now holds the CLSID read under the ProgID that CurVer names.
  return Guid::parse(text::toU8(value));
}

std::optional<std::string> localServerOf(const Guid& clsid) {
  RegKey k;
  if (k.open(HKEY_CLASSES_ROOT, classKeyPath(clsid) + u"\\LocalServer32") != static_cast<LSTATUS>(ERROR_SUCCESS)) {
    return std::nullopt;
  }
  std::u16string path;
  // ServerExecutable wins when it is set and not empty.
  if (k.getString(u"ServerExecutable", path) == static_cast<LSTATUS>(ERROR_SUCCESS) && !path.empty()) {
    return text::toU8(path);
  }
  if (k.getString(u"", path) != static_cast<LSTATUS>(ERROR_SUCCESS) || path.empty()) return std::nullopt;
  // A quoted default keeps only the text between the first two quotes, so "\"/usr/bin/srv\" -x"
  // gives /usr/bin/srv. Without a closing quote, everything after the opening one is kept.
  if (path.size() >= 2 && path.front() == u'"') path = path.substr(1, path.find(u'"', 1) - 1);
  return text::toU8(path);
}

}  // namespace sigvale::platform::objsrv
