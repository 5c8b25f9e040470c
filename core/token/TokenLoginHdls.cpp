// Login and the description of the installation: tokens present, their users, the driver.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/DistinguishedName.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/CoreSkfHelper.h"
#include "core/skf/SkfApp.h"
#include "core/skf/SkfDev.h"
#include "core/token/TokenHandlers.h"
#include "core/token/TokenSteps.h"
#include "platform/module/FileVersion.h"
#include "platform/module/ProgramFiles.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Writes "loginresult" and "ret" as login and getdevinfo report their failures.
uint32_t writeLoginResult(JsonWriter& writer, uint32_t loginResult, uint32_t ret) {
  // "ret" is written after "loginresult", which keeps it the answer's last member; writeRet
  // returns 0, so the handler succeeds even when ret carries a failure.
  writeUint(writer, u"loginresult", loginResult);
  return writeRet(writer, ret);
}

// kTokenFail goes in loginresult and the failing step's own code goes in ret.
uint32_t loginFailure(JsonWriter& writer, uint32_t code) { return writeLoginResult(writer, kTokenFail, code); }

// The token provider and its devices; when there is none to work on, the answer already written.
std::optional<uint32_t> listTokenDevices(JsonWriter& writer, SkfProv*& prov, std::vector<std::u16string>& devices) {
  // A returned value means the answer is already written and the caller must return it; nullopt
  // means prov is bound and devices is filled.
  if (uint32_t rv = logStep("token provider", tokenProv(prov))) return loginFailure(writer, rv);
  const uint32_t listed = logStep("list dev", prov->listDev(devices));
  // The no-device check comes before the general one, so an absent token answers kTokenFail2 in
  // both members instead of the provider's code.
  if (noDevicePresent(listed, devices)) return writeLoginResult(writer, kTokenFail2, kTokenFail2);
  if (listed != rc::kOk) return loginFailure(writer, listed);
  return std::nullopt;
}

}  // namespace

// Zeroes the password so the handler's copy does not linger in memory after the request.
LoginHdl::~LoginHdl() { std::fill(pwd_.begin(), pwd_.end(), u'\0'); }

uint32_t LoginHdl::doInitReq(const JsonDoc& doc) { return RequestFields(doc).str(u"pwd", pwd_).result(); }

uint32_t LoginHdl::doGetResp(JsonWriter& writer) {
  log().debug("LoginHdl getResp");
  logField("pwd", pwd_);
  // An empty password answers loginresult 0 and ret 0 without touching any token.
  if (pwd_.empty()) return writeLoginResult(writer, 0, 0);
  SkfProv* prov = nullptr;
  std::vector<std::u16string> devices;
  if (std::optional<uint32_t> answered = listTokenDevices(writer, prov, devices)) return *answered;
  SkfDev dev;
  SkfApp app;
  // Application and device are released in every outcome.
  auto finish = [&](uint32_t loginResult, uint32_t ret) {
    // The application is detached before the device is disconnected, the reverse of the order they
    // were opened in.
    if (app.isOpen()) app.detach();
    if (dev.isOpen()) dev.disconnect();
    return writeLoginResult(writer, loginResult, ret);
  };
  // Only the first listed device is used; with several tokens, the login goes to whichever one the
  // provider lists first.
  if (uint32_t rv = logStep("connect dev", prov->connectDev(devices.front(), dev))) return finish(kTokenFail, rv);
  std::vector<std::u16string> apps;
  if (uint32_t rv = logStep("list app", dev.listApps(apps))) return finish(kTokenFail, rv);
  // A token without any application answers kTokenFail3 in both members.
  if (apps.empty()) return finish(kTokenFail3, kTokenFail3);
  if (uint32_t rv = logStep("open app", dev.openApp(apps.front(), app))) return finish(kTokenFail, rv);
  ULONG retry = 0;
  // A rejected PIN puts the token's own code into ret, with kTokenFail in loginresult.
  if (uint32_t rv = logStep("verify user pin", app.verifyUserPin(pwd_, &retry))) return finish(kTokenFail, rv);
  // Without a serial the token cannot be told apart from others: nothing is kept.
  if (!dev.serialNumber().empty()) {
    // The UTF-8 copy made for the cache is zeroed right after, so the PIN stays only in pwd_ and
    // in the cache.
    std::string u8 = text::toU8(pwd_);
    setPinCache(dev, u8);
    std::fill(u8.begin(), u8.end(), '\0');
  }
  return finish(0, 0);
}

uint32_t GetUserListHdl::doGetResp(JsonWriter& writer) {
  log().debug("GetUserListHdl getResp");
  SkfProv* prov = nullptr;
  std::vector<CertAndKeyInfo> records;
  // The || means the certificates are listed only if the provider bound; either failure answers
  // "ret" alone, without "userlist".
  if (logStep("token provider", tokenProv(prov)) || logStep("list token certs", listCert(*prov, records)))
    return writeRet(writer, kTokenFail);
  std::u16string list;
  bool first = true;
  for (const CertAndKeyInfo& r : records) {
    if (!r.priKeyInfo.isSignKey) continue;
    DistinguishedName subject;
    std::u16string name, serial;
    // A certificate whose subject cannot be read still appears, with an empty name.
    if (r.cert.getSubject(subject) == rc::kOk) name = subject.getValue(kNidCommonName, 0);
    r.cert.getSN(serial);
    // Entries are joined as name||serial with "&&&" between them, e.g. "A||01&&&B||02"; no
    // signature certificates gives an empty string.
    if (!first) list += u"&&&";
    list += name + u"||" + serial;
    first = false;
  }
  writeStr(writer, u"userlist", list);
  return writeRet(writer, rc::kOk);
}

uint32_t GetDevInfoHdl::doGetResp(JsonWriter& writer) {
  log().debug("GetDevInfoHdl getResp");
  SkfProv* prov = nullptr;
  std::vector<std::u16string> devices;
  if (std::optional<uint32_t> answered = listTokenDevices(writer, prov, devices)) return *answered;
  std::vector<std::u16string> serials;
  SkfDev dev;
  for (const std::u16string& name : devices) {
    // One device failing to connect abandons the whole answer: devlist is not written and
    // loginresult and ret report the failure.
    if (uint32_t rv = logStep("connect dev", prov->connectDev(name, dev))) return loginFailure(writer, rv);
    serials.push_back(text::toU16(dev.serialNumber()));
    // dev is reused for each device, so it is disconnected before the next connect.
    dev.disconnect();
  }
  writeKey(writer, u"devlist");
  // devlist is written as a JSON array of serials in the provider's listing order.
  writer.StartArray();
  for (const std::u16string& s : serials) writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  writer.EndArray();
  return writeRet(writer, rc::kOk);
}

uint32_t GetDriverInfoHdl::doGetResp(JsonWriter& writer) {
  log().debug("GetDriverInfoHdl getResp");
  const std::string path = platform::programFilesFolder() + "/Tessaline/Tessaline.exe";
  std::u16string version;
  // If the file is missing or its version cannot be read, driverver is an empty string.
  if (access(path.c_str(), F_OK) == 0) {
    if (auto v = platform::readFileVersion(path)) version = platform::formatFileVersion(*v);
  }
  log().info("driver version : {}", logText(version));
  writeStr(writer, u"driverver", version);
  // "installed" is true even when the file was not found.
  writeBool(writer, u"installed", true);
  return writeRet(writer, rc::kOk);
}

}  // namespace sigvale
