// sigvale provider list|register|unregister|register-named and sigvale container list|create|delete
#include "cli/AdminArgs.h"
#include "cli/AdminCommands.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"
#include "platform/uuid/Uuid.h"

namespace sigvale::cli {

namespace {

using namespace sigvale::platform;
using rapidjson::Value;

const char* engineName(EngineKind e) {
  switch (e) {
    case EngineKind::Rsa: return "rsa";
    case EngineKind::Sm2: return "sm2";
    case EngineKind::Token: return "token";
    default: return "unknown";
  }
}

int listProviders(const AdminArgs& a) {
  rapidjson::Document d(rapidjson::kObjectType);
  auto& al = d.GetAllocator();
  Value list(rapidjson::kArrayType);
  for (DWORD i = 0;; ++i) {
    DWORD type = 0, cb = 0;
    if (!CryptEnumProvidersW(i, nullptr, 0, &type, nullptr, &cb)) {
      if (GetLastError() == NTE_FAIL) continue;  // a damaged entry: the others still list
      if (GetLastError() != ERROR_NO_MORE_ITEMS) return printFailure("provider enumeration failed", GetLastError(), a.json);
      break;
    }
    std::u16string name(cb / 2, u'\0');
    if (!CryptEnumProvidersW(i, nullptr, 0, &type, name.data(), &cb)) continue;
    name.resize(cb / 2 - 1);
    ProviderInfo info;
    readProvider(name, info);
    Value item(rapidjson::kObjectType);
    item.AddMember("name", Value(text::toU8(name).c_str(), al), al);
    item.AddMember("type", type, al);
    item.AddMember("engine", Value(engineName(info.engine), al), al);
    if (!info.skfImagePath.empty()) item.AddMember("skfImagePath", Value(text::toU8(info.skfImagePath).c_str(), al), al);
    list.PushBack(item, al);
  }
  d.AddMember("providers", list, al);
  return printResult(d, a.json);
}

int registerOne(const AdminArgs& a) {
  if (a.words.size() < 2) return usageError("provider register NAME --type N (--engine rsa|sm2 | --skf PATH)");
  ProviderInfo p;
  p.name = text::toU16(a.words[1]);
  if (!a.number("type", PROV_RSA_FULL, p.type)) return usageError("--type takes a number");
  const std::string engine = a.option("engine", "rsa");
  if (!a.option("skf").empty()) {
    p.skfImagePath = text::toU16(a.option("skf"));
  } else if (engine == "rsa" || engine == "sm2") {
    p.imagePath = engine == "rsa" ? kRsaEngineImage : kSm2EngineImage;
  } else {
    return usageError("--engine is rsa or sm2");
  }
  const DWORD r = registerProvider(p);
  if (r != ERROR_SUCCESS) return printFailure("cannot register " + a.words[1], r, a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("registered", Value(a.words[1].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

// The vendor providers recognised by name, on the software engines (token ones need --skf).
int registerNamed(const AdminArgs& a) {
  rapidjson::Document d(rapidjson::kObjectType);
  auto& al = d.GetAllocator();
  Value done(rapidjson::kArrayType);
  for (ProviderInfo p : namedVendorProviders()) {
    if (p.engine == EngineKind::Token) {
      if (a.option("skf").empty()) continue;
      p.skfImagePath = text::toU16(a.option("skf"));
    }
    const DWORD r = registerProvider(p);
    if (r != ERROR_SUCCESS) return printFailure("cannot register " + text::toU8(p.name), r, a.json);
    done.PushBack(Value(text::toU8(p.name).c_str(), al), al);
  }
  d.AddMember("registered", done, al);
  return printResult(d, a.json);
}

int unregisterOne(const AdminArgs& a) {
  if (a.words.size() < 2) return usageError("provider unregister NAME");
  const DWORD r = unregisterProvider(text::toU16(a.words[1]));
  if (r != ERROR_SUCCESS) return printFailure("cannot unregister " + a.words[1], r, a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("unregistered", Value(a.words[1].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

DWORD providerType(const std::string& name, const AdminArgs& a, DWORD& type) {
  ProviderInfo info;
  ensureDefaultProviders();
  const DWORD r = readProvider(text::toU16(name), info);
  if (r != ERROR_SUCCESS) return r;
  type = info.type;
  return a.number("type", info.type, type) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

int listContainers(const AdminArgs& a, const std::string& provider) {
  DWORD type = 0;
  DWORD r = providerType(provider, a, type);
  HCRYPTPROV h = 0;
  const std::u16string prov = text::toU16(provider);
  if (r != ERROR_SUCCESS || !CryptAcquireContextW(&h, nullptr, prov.c_str(), type, CRYPT_VERIFYCONTEXT)) {
    return printFailure("cannot open provider " + provider, r ? r : GetLastError(), a.json);
  }
  rapidjson::Document d(rapidjson::kObjectType);
  auto& al = d.GetAllocator();
  Value list(rapidjson::kArrayType);
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    DWORD n = 0;
    if (!CryptGetProvParam(h, PP_ENUMCONTAINERS, nullptr, &n, flags)) break;
    std::string name(n, '\0');
    if (!CryptGetProvParam(h, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name.data()), &n, 0)) break;
    name.resize(n ? n - 1 : 0);
    list.PushBack(Value(name.c_str(), al), al);
  }
  CryptReleaseContext(h, 0);
  d.AddMember("provider", Value(provider.c_str(), al), al);
  d.AddMember("containers", list, al);
  return printResult(d, a.json);
}

int createContainer(const AdminArgs& a, const std::string& provider) {
  DWORD type = 0, keySpec = 0, bits = 0;
  DWORD r = providerType(provider, a, type);
  if (r != ERROR_SUCCESS) return printFailure("cannot open provider " + provider, r, a.json);
  if (!a.number("keyspec", AT_SIGNATURE, keySpec) || !a.number("bits", 0, bits)) {
    return usageError("--keyspec and --bits take numbers");
  }
  const std::u16string name = a.words.size() > 2 ? text::toU16(a.words[2]) : newUuidString();
  const std::u16string prov = text::toU16(provider);
  HCRYPTPROV h = 0;
  if (!CryptAcquireContextW(&h, name.c_str(), prov.c_str(), type, CRYPT_NEWKEYSET)) {
    return printFailure("cannot create container", GetLastError(), a.json);
  }
  HCRYPTKEY key = 0;
  const DWORD flags = (bits << 16) | (a.has("exportable") ? CRYPT_EXPORTABLE : 0);
  const BOOL ok = a.has("no-key") || CryptGenKey(h, keySpec == AT_SIGNATURE ? AT_SIGNATURE : AT_KEYEXCHANGE, flags, &key);
  r = ok ? ERROR_SUCCESS : GetLastError();
  if (key) CryptDestroyKey(key);
  CryptReleaseContext(h, 0);
  if (!ok) return printFailure("cannot generate the key", r, a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("created", Value(text::toU8(name).c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

int deleteContainer(const AdminArgs& a, const std::string& provider) {
  if (a.words.size() < 3) return usageError("container delete PROVIDER NAME");
  DWORD type = 0;
  DWORD r = providerType(provider, a, type);
  const std::u16string prov = text::toU16(provider), name = text::toU16(a.words[2]);
  HCRYPTPROV none = 0;
  if (r != ERROR_SUCCESS || !CryptAcquireContextW(&none, name.c_str(), prov.c_str(), type, CRYPT_DELETEKEYSET)) {
    return printFailure("cannot delete container " + a.words[2], r ? r : GetLastError(), a.json);
  }
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("deleted", Value(a.words[2].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

}  // namespace

int runProvider(const std::vector<std::string>& args) {
  const AdminArgs a = AdminArgs::parse(args, {"type", "engine", "skf"});
  const std::string verb = a.words.empty() ? "list" : a.words[0];
  if (verb == "list") return listProviders(a);
  if (verb == "register") return registerOne(a);
  if (verb == "register-named") return registerNamed(a);
  if (verb == "unregister") return unregisterOne(a);
  return usageError("unknown provider command '" + verb + "'");
}

int runContainer(const std::vector<std::string>& args) {
  const AdminArgs a = AdminArgs::parse(args, {"type", "keyspec", "bits"});
  if (a.words.size() < 2) return usageError("container list|create|delete PROVIDER ...");
  const std::string& verb = a.words[0];
  if (verb == "list") return listContainers(a, a.words[1]);
  if (verb == "create") return createContainer(a, a.words[1]);
  if (verb == "delete") return deleteContainer(a, a.words[1]);
  return usageError("unknown container command '" + verb + "'");
}

}  // namespace sigvale::cli
