/*
 * Implements the scriptable object. doInvoke turns the two script arguments into UTF-16 text and
 * passes them to hdlReqU16. That method loads the core library on demand, calls its UTF-16 entry
 * with a malloc-based allocator, and returns either the answer text or an error carrying the
 * core's result code.
 */
#include "bridge/SigvaleCls.h"

#include <cstdio>
#include <cstdlib>

#include "bridge/BridgeIdentity.h"
#include "platform/text/Utf.h"
#include "platform/win/WinTypes.h"

namespace sigvale::bridge {

using namespace platform::objsrv;

namespace {

// The bridge's own allocator for answers: the run-time malloc.
void* allocAnswer(uint32_t size) { return std::malloc(size); }

// A text up to its first zero character, as a BSTR argument is read.
std::u16string upToZero(const std::u16string& s) { return s.substr(0, s.find(u'\0')); }

}  // namespace

SigvaleCls::SigvaleCls()
    : DispatchObject(kClsidSigvaleCls, kTypeLib.interfaces.front(),
                     INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA) {}

CallResult SigvaleCls::doInvoke(const MemberInfo& member, std::vector<Variant>& args) {
  std::u16string rn, param;
  // If either argument cannot become a BSTR, the whole call fails with a type mismatch before the
  // core library is touched.
  if (!succeeded(toBstr(args[0], rn)) || !succeeded(toBstr(args[1], param))) {
    return CallResult::fail(DISP_E_TYPEMISMATCH);
  }
  return hdlReqU16(rn, param);
}

CallResult SigvaleCls::hdlReqU16(const std::u16string& rnArg, const std::u16string& paramArg) {
  std::string why;
  if (const HRESULT hr = core_.ensureLoaded(why); !succeeded(hr)) return error(hr, text::toU16(why));

  // Both texts are cut at their first zero character. The core gets rn as a zero-terminated string
  // and param as a pointer plus param.size() in characters.
  const std::u16string rn = upToZero(rnArg);
  std::u16string param = upToZero(paramArg);
  HdlBuf req{param.data(), static_cast<uint32_t>(param.size())};
  HdlBuf resp{nullptr, 0};
  const uint32_t result = core_.hdlReqU16()(rn.c_str(), &req, &resp, &allocAnswer);

  char message[256];
  std::snprintf(message, sizeof(message), "error in handleReq : 0x%08X", result);
  // A zero result means answered. resp.p was allocated through allocAnswer, so it is read as
  // zero-terminated UTF-16, copied and released with free to match the malloc. A null answer gives
  // an empty text.
  if (result == 0) {
    const auto* answer = static_cast<const char16_t*>(resp.p);
    std::u16string text;
    if (answer != nullptr) text.assign(answer);
    std::free(resp.p);
    return CallResult::ok(std::move(text));
  }
  char description[512];
  std::snprintf(description, sizeof(description), "%04d:%s:0x%08x(%08x)", 72, message, kRequestFailed,
                platform::GetLastError());
  return error(kRequestFailed, text::toU16(description));
}

}  // namespace sigvale::bridge
