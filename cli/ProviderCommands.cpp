// sigvale provider list|register|unregister|register-named
#include "cli/AdminArgs.h"
#include "cli/AdminCommands.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"

namespace sigvale::cli {

namespace {

using namespace sigvale::platform;
using rapidjson::Value;

// Maps an engine kind to the word shown in the listing; any kind outside the three named here
// gives "unknown".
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
  // Walks provider indexes from 0 until enumeration reports ERROR_NO_MORE_ITEMS. A failure other
  // than NTE_FAIL or that one ends the whole listing with a failure result.
  for (DWORD i = 0;; ++i) {
    DWORD type = 0, cb = 0;
    // This first call passes no name buffer; it only learns the name's size in bytes, returned in
    // cb.
    if (!CryptEnumProvidersW(i, nullptr, 0, &type, nullptr, &cb)) {
      if (GetLastError() == NTE_FAIL) continue;  // a damaged entry: the others still list
      if (GetLastError() != ERROR_NO_MORE_ITEMS) return printFailure("provider enumeration failed", GetLastError(), a.json);
      break;
    }
    // cb counts bytes including the terminating NUL, so cb / 2 UTF-16 units hold the name; the
    // resize below then cuts the NUL. For example, cb = 12 gives 6 units and a 5-character name.
    std::u16string name(cb / 2, u'\0');
    // A provider whose name cannot be fetched on the second call is skipped, and the loop
    // continues instead of ending the list.
    if (!CryptEnumProvidersW(i, nullptr, 0, &type, name.data(), &cb)) continue;
    name.resize(cb / 2 - 1);
    ProviderInfo info;
    readProvider(name, info);
    Value item(rapidjson::kObjectType);
    item.AddMember("name", Value(text::toU8(name).c_str(), al), al);
    item.AddMember("type", type, al);
    item.AddMember("engine", Value(engineName(info.engine), al), al);
    // skfImagePath is reported only when readProvider filled it.
    if (!info.skfImagePath.empty()) item.AddMember("skfImagePath", Value(text::toU8(info.skfImagePath).c_str(), al), al);
    list.PushBack(item, al);
  }
  d.AddMember("providers", list, al);
  return printResult(d, a.json);
}

int registerOne(const AdminArgs& a) {
  // words[0] is the verb, so NAME is words[1]; with no NAME the command stops with a usage error
  // before anything is registered.
  if (a.words.size() < 2) return usageError("provider register NAME --type N (--engine rsa|sm2 | --skf PATH)");
  ProviderInfo p;
  p.name = text::toU16(a.words[1]);
  if (!a.number("type", PROV_RSA_FULL, p.type)) return usageError("--type takes a number");
  const std::string engine = a.option("engine", "rsa");
  // --skf takes precedence over --engine. Without --skf, the engine chooses the image path, and it
  // defaults to rsa when --engine is absent.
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
  // Each entry is taken by value, so setting skfImagePath changes only this copy. Token providers
  // are skipped unless --skf is given. The first registration that fails returns at once, and the
  // providers registered before it stay registered.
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

}  // namespace

int runProvider(const std::vector<std::string>& args) {
  // type, engine and skf are the options this command reads; they are shared by every verb.
  const AdminArgs a = AdminArgs::parse(args, {"type", "engine", "skf"});
  // A bare "provider" command lists the providers.
  const std::string verb = a.words.empty() ? "list" : a.words[0];
  if (verb == "list") return listProviders(a);
  if (verb == "register") return registerOne(a);
  if (verb == "register-named") return registerNamed(a);
  if (verb == "unregister") return unregisterOne(a);
  return usageError("unknown provider command '" + verb + "'");
}

}  // namespace sigvale::cli
