// The bridge's object in this process: the test runs from the build's program folder, where the
// standard edition of the core library lies, as it does beside the bridge.
#include <gtest/gtest.h>

#include "bridge/BridgeIdentity.h"
#include "bridge/SigvaleCls.h"
#include "platform/text/Utf.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform::objsrv;
using sigvale::bridge::SigvaleCls;

namespace {

// Invokes hdlReqU16 by its dispatch id as a method, passing the route first and the JSON
// parameters second, which is the argument order the bridge expects.
CallResult request(SigvaleCls& obj, Variant rn, Variant param) {
  return obj.invoke(sigvale::bridge::kDispidHdlReqU16, InvokeKind::Method, {std::move(rn), std::move(param)});
}

// Wraps a UTF-16 string in a Variant so the calls and table rows below stay short.
Variant s(const std::u16string& v) { return Variant{v}; }

}  // namespace

// The profile object lives for the whole test, so the core library runs inside it while the bridge
// object answers.
TEST(SigvaleCls, RandomBytesRoundTrip) {
  sigvale::test::TempProfile profile;
  SigvaleCls obj;
  const CallResult r = request(obj, s(u"/rand/rand"), s(u"{\"byteLen\":16}"));
  ASSERT_TRUE(r.succeeded()) << sigvale::text::toU8(r.error.description);
  const std::string json = sigvale::text::toU8(std::get<std::u16string>(r.value));
  EXPECT_NE(json.find("\"retCode\":0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"rand\":\""), std::string::npos) << json;
  // Text after a zero character is not part of the argument.
  const CallResult cut = request(obj, s(std::u16string(u"/rand/rand\0junk", 15)), s(u"{\"byteLen\":4}"));
  // The route has 15 characters: "/rand/rand" (10), the zero and "junk" (4). The call succeeds
  // only if the bridge stops reading at the zero; otherwise the route would be unknown.
  EXPECT_TRUE(cut.succeeded());
}

TEST(SigvaleCls, GatewayFailuresBecomeComErrorsWithTheFixedDescription) {
  sigvale::test::TempProfile profile;
  SigvaleCls obj;
  const struct {
    Variant rn, param;
    const char16_t* description;
  } rows[] = {
      {s(u"/dirirude/login"), s(u"{}"), u"0072:error in handleReq : 0x21010003:0x80000003(00000000)"},
      {s(u"/rand/rand"), s(u"{byteLen:"), u"0072:error in handleReq : 0x21010001:0x80000003(00000000)"},
      {s(u"/rand/rand"), s(u"{}"), u"0072:error in handleReq : 0x21010002:0x80000003(00000000)"},
      // A null string is an empty one.
      {Variant{}, s(u"{}"), u"0072:error in handleReq : 0x21010003:0x80000003(00000000)"},
  };
  // Every failure carries 0x80000003 both as the call's result and in the error info. The
  // gateway's own code is placed in the description, and the source and interface ids stay the
  // same for every route.
  for (const auto& row : rows) {
    const CallResult r = request(obj, row.rn, row.param);
    EXPECT_EQ(r.hr, 0x80000003u);
    EXPECT_EQ(r.error.hr, 0x80000003u);
    EXPECT_EQ(r.error.description, row.description) << sigvale::text::toU8(r.error.description);
    EXPECT_EQ(r.error.source, u"{C453F411-C676-44B6-AD8C-18688BC5ECFC}");
    EXPECT_EQ(r.error.iid, "{771AAF91-3692-4752-BE4F-43DF74720DEF}");
    EXPECT_FALSE(r.succeeded());
  }
  // A number where a string belongs is refused when the arguments are converted, with
  // DISP_E_TYPEMISMATCH, before any gateway error can arise.
  EXPECT_EQ(request(obj, Variant{int64_t{1}}, s(u"{}")).hr, DISP_E_TYPEMISMATCH);
}

TEST(SigvaleCls, IdentityDispatchAndSafety) {
  SigvaleCls obj;
  int32_t id = 0;
  ASSERT_EQ(obj.idOfName(u"hdlReqU16", id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(obj.interfaceSupportsErrorInfo(sigvale::bridge::kIidISigvaleCls), S_OK);
  uint32_t supported = 0, enabled = 0;
  for (const Guid& iid : {iids::kIDispatch, iids::kIUnknown, sigvale::bridge::kIidISigvaleCls, iids::kIObjectSafety}) {
    // All four interfaces report the same supported mask, 3.
    ASSERT_EQ(obj.getInterfaceSafetyOptions(iid, supported, enabled), S_OK);
    EXPECT_EQ(supported, 3u);
  }
  // Asking for option 4, which lies outside the supported mask 3, fails with E_FAIL. An interface
  // outside the four listed fails with E_NOINTERFACE instead.
  EXPECT_EQ(obj.setInterfaceSafetyOptions(iids::kIDispatch, 4, 4), E_FAIL);
  EXPECT_EQ(obj.setInterfaceSafetyOptions(guidOf("{00000001-0000-0000-C000-000000000046}"), 1, 1), E_NOINTERFACE);
  EXPECT_EQ(sigvale::bridge::kTypeLib.name, "SigvaleNativeActiveXLib");
  EXPECT_EQ(sigvale::bridge::kTypeLib.libid.lower(), "{af98c250-e3e2-4e03-b571-e76d661b76df}");
  EXPECT_EQ(sigvale::bridge::kTypeLib.lcid, 0x0409u);
}
