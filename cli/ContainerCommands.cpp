// sigvale container list|create|delete
#include "cli/AdminArgs.h"
#include "cli/AdminCommands.h"
#include "cli/PinPrompt.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"
#include "platform/uuid/Uuid.h"

namespace sigvale::cli {

using namespace sigvale::platform;
using rapidjson::Value;

// Ensures the default providers exist, then looks the provider up. Its registered type is the
// default, overridden by a numeric --type. A failed lookup returns the lookup's code; a
// non-numeric --type gives ERROR_INVALID_PARAMETER.
DWORD providerType(const std::string& name, const AdminArgs& a, DWORD& type) {
  ProviderInfo info;
  ensureDefaultProviders();
  const DWORD r = readProvider(text::toU16(name), info);
  if (r != ERROR_SUCCESS) return r;
  type = info.type;
  return a.number("type", info.type, type) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

namespace {

int listContainers(const AdminArgs& a, const std::string& provider) {
  DWORD type = 0;
  DWORD r = providerType(provider, a, type);
  HCRYPTPROV h = 0;
  const std::u16string prov = text::toU16(provider);
  // CRYPT_VERIFYCONTEXT opens the provider without naming a container, which is enough to
  // enumerate. A lookup failure is reported with its own code; otherwise the code comes from
  // GetLastError.
  if (r != ERROR_SUCCESS || !CryptAcquireContextW(&h, nullptr, prov.c_str(), type, CRYPT_VERIFYCONTEXT)) {
    return printFailure("cannot open provider " + provider, r ? r : GetLastError(), a.json);
  }
  rapidjson::Document d(rapidjson::kObjectType);
  auto& al = d.GetAllocator();
  Value list(rapidjson::kArrayType);
  // Enumeration passes CRYPT_FIRST once and 0 afterwards. Each name is sized by a call with a null
  // buffer, then fetched, and the loop stops at the first failing call, normally when no container
  // is left.
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    DWORD n = 0;
    if (!CryptGetProvParam(h, PP_ENUMCONTAINERS, nullptr, &n, flags)) break;
    std::string name(n, '\0');
    if (!CryptGetProvParam(h, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name.data()), &n, 0)) break;
    // n includes the terminating zero, which is dropped here.
    name.resize(n ? n - 1 : 0);
    list.PushBack(Value(name.c_str(), al), al);
  }
  CryptReleaseContext(h, 0);
  d.AddMember("provider", Value(provider.c_str(), al), al);
  d.AddMember("containers", list, al);
  return printResult(d, a.json);
}

// A token provider keeps its keys behind the token's user PIN: it is taken from standard input
// ("--pin -") or asked through the PIN dialog, and given to the provider before the key is made.
int createContainer(const AdminArgs& a, const std::string& provider) {
  DWORD type = 0, keySpec = 0, bits = 0;
  DWORD r = providerType(provider, a, type);
  if (r != ERROR_SUCCESS) return printFailure("cannot open provider " + provider, r, a.json);
  if (!a.number("keyspec", AT_SIGNATURE, keySpec) || !a.number("bits", 0, bits)) {
    return usageError("--keyspec and --bits take numbers");
  }
  const std::string pinOption = a.option("pin");
  if (!pinOption.empty() && pinOption != "-") return usageError("--pin takes only \"-\" (the PIN is read from standard input)");
  ProviderInfo info;
  readProvider(text::toU16(provider), info);
  const bool token = info.engine == EngineKind::Token;
  // Without a third word the container is named with a fresh UUID string, which the result then
  // reports.
  const std::u16string name = a.words.size() > 2 ? text::toU16(a.words[2]) : newUuidString();
  const std::u16string prov = text::toU16(provider);
  HCRYPTPROV h = 0;
  if (!CryptAcquireContextW(&h, name.c_str(), prov.c_str(), type, CRYPT_NEWKEYSET)) {
    return printFailure("cannot create container", GetLastError(), a.json);
  }
  // Any --keyspec other than AT_SIGNATURE is treated as AT_KEYEXCHANGE.
  const DWORD spec = keySpec == AT_SIGNATURE ? AT_SIGNATURE : AT_KEYEXCHANGE;
  // With --no-key the container is created empty, so no PIN is asked for.
  if (token && !a.has("no-key")) {
    std::string pin;
    const bool given = pinOption == "-" ? readPinLine(pin) : askUserPin(pin);
    if (!given) {
      CryptReleaseContext(h, 0);
      return printFailure("no user PIN given (--pin - reads it from standard input; else the PIN dialog asks)",
                          SCARD_W_CARD_NOT_AUTHENTICATED, a.json);
    }
    // The PIN is set for the key pair chosen by spec, passed as a zero-terminated text.
    const BOOL pinOk = CryptSetProvParam(h, spec == AT_SIGNATURE ? PP_SIGNATURE_PIN : PP_KEYEXCHANGE_PIN,
                                         reinterpret_cast<const BYTE*>(pin.c_str()), 0);
    r = pinOk ? ERROR_SUCCESS : GetLastError();
    // Wiped right after use, whether or not the token accepted it.
    wipePin(pin);
    if (!pinOk) {
      CryptReleaseContext(h, 0);
      return printFailure("the token refused the user PIN", r, a.json);
    }
  }
  HCRYPTKEY key = 0;
  // The key length sits in the upper 16 bits of the flags: --bits 2048 gives 0x08000000, and 0
  // leaves the length to the provider.
  const DWORD flags = (bits << 16) | (a.has("exportable") ? CRYPT_EXPORTABLE : 0);
  // With --no-key, || short-circuits, so CryptGenKey is never called and key stays 0.
  const BOOL ok = a.has("no-key") || CryptGenKey(h, spec, flags, &key);
  r = ok ? ERROR_SUCCESS : GetLastError();
  if (key) CryptDestroyKey(key);
  CryptReleaseContext(h, 0);
  // Checked before the generic failure so a token that still wants its PIN gets a specific
  // message.
  if (r == SCARD_W_CARD_NOT_AUTHENTICATED) return printFailure("the token needs the user PIN", r, a.json);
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
  // CRYPT_DELETEKEYSET removes the named container, and the handle is not used afterwards.
  if (r != ERROR_SUCCESS || !CryptAcquireContextW(&none, name.c_str(), prov.c_str(), type, CRYPT_DELETEKEYSET)) {
    return printFailure("cannot delete container " + a.words[2], r ? r : GetLastError(), a.json);
  }
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("deleted", Value(a.words[2].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

}  // namespace

int runContainer(const std::vector<std::string>& args) {
  // type, keyspec, bits and pin take values. words[0] is the verb, words[1] the provider, and
  // words[2] an optional container name.
  const AdminArgs a = AdminArgs::parse(args, {"type", "keyspec", "bits", "pin"});
  if (a.words.size() < 2) return usageError("container list|create|delete PROVIDER ...");
  const std::string& verb = a.words[0];
  if (verb == "list") return listContainers(a, a.words[1]);
  if (verb == "create") return createContainer(a, a.words[1]);
  if (verb == "delete") return deleteContainer(a, a.words[1]);
  return usageError("unknown container command '" + verb + "'");
}

}  // namespace sigvale::cli
