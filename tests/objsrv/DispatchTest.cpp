// Identifiers, switches, the request format and dispatch on an object, without a transport.
#include <gtest/gtest.h>

#include "platform/objsrv/Guid.h"
#include "platform/objsrv/RegSwitch.h"
#include "platform/objsrv/WireProtocol.h"
#include "tests/objsrv/ObjsrvTestSupport.h"

using namespace sigvale::platform::objsrv;
using sigvale::test::TestObject;

// The braced and the bare form parse to equal values whatever the case; upper() and lower() both
// print the braced form.
TEST(Guid, ParsesBothFormsAnyCaseAndNothingElse) {
  const auto a = Guid::parse("{c453f411-c676-44b6-ad8c-18688bc5ecfc}");
  const auto b = Guid::parse("C453F411-C676-44B6-AD8C-18688BC5ECFC");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->upper(), "{C453F411-C676-44B6-AD8C-18688BC5ECFC}");
  EXPECT_EQ(b->lower(), "{c453f411-c676-44b6-ad8c-18688bc5ecfc}");
  // Refused: empty, unclosed brace, no hyphens, a non-hex digit, parentheses instead of braces,
  // and a trailing hyphen.
  for (const char* bad : {"", "{C453F411-C676-44B6-AD8C-18688BC5ECFC", "C453F411C67644B6AD8C18688BC5ECFC",
                          "{C453F411-C676-44B6-AD8C-18688BC5ECFG}", "(C453F411-C676-44B6-AD8C-18688BC5ECFC)",
                          "C453F411-C676-44B6-AD8C-18688BC5ECFC-"}) {
    EXPECT_FALSE(Guid::parse(bad)) << bad;
  }
}

// A switch counts only with a leading / or - and the whole word in any case; without one the
// result is Serve.
TEST(RegSwitch, SwitchCharacterWholeWordAnyCase) {
  struct Row {
    std::vector<std::string> args;
    RegSwitch expected;
  } rows[] = {
      {{"/regserver"}, RegSwitch::RegServer},
      {{"-RegServer", "extra"}, RegSwitch::RegServer},
      {{"RegServer"}, RegSwitch::Serve},
      {{"-UNREGSERVER"}, RegSwitch::UnregServer},
      {{"/RegServerPerUser"}, RegSwitch::RegServerPerUser},
      {{"-unregserverperuser"}, RegSwitch::UnregServerPerUser},
      {{"-RegServerX"}, RegSwitch::Serve},
      {{"-Reg"}, RegSwitch::Serve},
      {{"-Embedding"}, RegSwitch::Serve},
      {{"word", "/UnregServer"}, RegSwitch::UnregServer},
      {{}, RegSwitch::Serve},
  };
  for (const auto& r : rows) {
    std::string shown;
    // Joins the arguments only to name the failing row in the message.
    for (const auto& a : r.args) shown += a + " ";
    EXPECT_EQ(parseRegSwitch(r.args), r.expected) << shown;
  }
}

TEST(Dispatch, ByNameIgnoringCaseAndByDispid) {
  TestObject obj;
  int32_t id = 0;
  // Names resolve regardless of case: "ECHO" gives dispid 1, an unknown name DISP_E_UNKNOWNNAME.
  ASSERT_EQ(obj.idOfName(u"ECHO", id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(obj.idOfName(u"nothing", id), DISP_E_UNKNOWNNAME);

  // Method 1 returns its single string argument unchanged.
  const CallResult r = obj.invoke(1, InvokeKind::Method, {Variant{std::u16string(u"hi")}});
  ASSERT_TRUE(r.succeeded());
  EXPECT_EQ(std::get<std::u16string>(r.value), u"hi");
  // Calling method 1 with no argument gives DISP_E_BADPARAMCOUNT, and unknown dispid 9 gives
  // DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(obj.invoke(1, InvokeKind::Method, {}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(obj.invoke(9, InvokeKind::Method, {}).hr, DISP_E_MEMBERNOTFOUND);
  // A property is not a method and the other way round.
  EXPECT_EQ(obj.invoke(3, InvokeKind::Method, {}).hr, DISP_E_MEMBERNOTFOUND);
  // A property get on method 1 is refused as well, even with an argument.
  EXPECT_EQ(obj.invoke(1, InvokeKind::PropertyGet, {Variant{}}).hr, DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, ErrorInformationNamesClassAndInterface) {
  TestObject obj;
  const CallResult r = obj.invoke(2, InvokeKind::Method, {});
  // The failure code of method 2 appears both as the call result and inside the error record.
  EXPECT_EQ(r.hr, 0x80000003u);
  EXPECT_EQ(r.error.hr, 0x80000003u);
  EXPECT_EQ(r.error.source, u"{0D8E5C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
  EXPECT_EQ(r.error.iid, "{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}");
  EXPECT_EQ(r.error.description, u"0072:test failure");
  // Error information is claimed for the test interface only; IDispatch answers S_FALSE.
  EXPECT_EQ(obj.interfaceSupportsErrorInfo(sigvale::test::kTestInterface.iid), S_OK);
  EXPECT_EQ(obj.interfaceSupportsErrorInfo(iids::kIDispatch), S_FALSE);
}

TEST(Dispatch, ObjectSafetyWithinTheMask) {
  TestObject obj;
  uint32_t supported = 0, enabled = 0;
  ASSERT_EQ(obj.getInterfaceSafetyOptions(iids::kIDispatch, supported, enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 0u);
  // The mask selects which of the two supported bits to set to the value of enabled, so from 0:
  // {1,1} gives 1, {2,2} gives 3, {1,0} gives 2, {3,0} gives 0. A mask with unsupported bits (4 or
  // 7) fails and leaves 3 unchanged; mask 0 changes nothing.
  struct Row {
    uint32_t mask, enabled;
    HRESULT hr;
    uint32_t after;
  } rows[] = {
      {1, 1, S_OK, 1}, {2, 2, S_OK, 3}, {1, 0, S_OK, 2}, {3, 0, S_OK, 0},
      {3, 3, S_OK, 3}, {4, 4, E_FAIL, 3}, {7, 3, E_FAIL, 3}, {0, 0, S_OK, 3},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(obj.setInterfaceSafetyOptions(iids::kIDispatch, r.mask, r.enabled), r.hr) << r.mask << "/" << r.enabled;
    obj.getInterfaceSafetyOptions(iids::kIDispatch, supported, enabled);
    EXPECT_EQ(enabled, r.after) << r.mask << "/" << r.enabled;
  }
  // Safety options exist only for IDispatch and the test interface; other interfaces get
  // E_NOINTERFACE.
  const Guid foreign = guidOf("{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(obj.getInterfaceSafetyOptions(foreign, supported, enabled), E_NOINTERFACE);
  EXPECT_EQ(obj.setInterfaceSafetyOptions(foreign, 1, 1), E_NOINTERFACE);
  EXPECT_EQ(obj.setInterfaceSafetyOptions(sigvale::test::kTestInterface.iid, 1, 1), S_OK);
}

TEST(WireProtocol, RequestsRoundTripAndMalformedOnesAreRefused) {
  CallRequest req;
  req.id = 42;
  req.name = u"hdlReqU16";
  // One argument of each variant kind: string, int64, bool, empty and double, compared after the
  // round trip.
  req.args = {Variant{std::u16string(u"/rand/rand")}, Variant{int64_t{7}}, Variant{true}, Variant{}, Variant{1.5}};
  CallRequest back;
  std::string why;
  ASSERT_TRUE(parseCallRequest(encodeCallRequest(req), back, why)) << why;
  EXPECT_EQ(back.id, 42);
  EXPECT_EQ(back.name, u"hdlReqU16");
  ASSERT_EQ(back.args.size(), 5u);
  EXPECT_EQ(back.args, req.args);

  // Refused: empty text, an array, no name, an unknown op, an empty name, an object argument,
  // non-array args, a fractional dispid, a byte that is not UTF-8, and a string id.
  for (const char* bad : {"", "[]", "{\"op\":\"call\"}", "{\"op\":\"run\",\"name\":\"x\"}",
                          "{\"op\":\"call\",\"name\":\"\"}", "{\"op\":\"call\",\"name\":\"x\",\"args\":[{}]}",
                          "{\"op\":\"call\",\"name\":\"x\",\"args\":\"a\"}", "{\"op\":\"call\",\"dispid\":1.5}",
                          "{\"op\":\"call\",\"name\":\"\xff\"}", "{\"id\":\"1\",\"op\":\"call\",\"name\":\"x\"}"}) {
    EXPECT_FALSE(parseCallRequest(bad, back, why)) << bad;
  }
}

TEST(WireProtocol, NestingIsCappedAndBracketsInsideStringsDoNotCount) {
  CallRequest back;
  std::string why;
  // A million nested brackets must be refused, not parsed.
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  // Even 16 levels inside an extra member "more" are refused.
  for (const std::string& bad : {"{\"op\":\"call\",\"name\":\"x\",\"args\":" + deep + "}", std::string(1000000, '{'),
                                 "{\"op\":\"call\",\"name\":\"x\",\"more\":" + std::string(16, '[') +
                                     std::string(16, ']') + "}"}) {
    EXPECT_FALSE(parseCallRequest(bad, back, why)) << bad.substr(0, 60);
  }
  // Brackets in a string are data, however many (the escaped quote does not end the string).
  const std::string text = "\\\"" + std::string(100000, '[');
  const std::string ok = "{\"op\":\"call\",\"name\":\"x\",\"args\":[\"" + text + "\"]}";
  ASSERT_TRUE(parseCallRequest(ok, back, why)) << why;
  EXPECT_EQ(std::get<std::u16string>(back.args[0]).size(), 100001u);
}

TEST(WireProtocol, ErrorInformationSurvivesTheWire) {
  TestObject obj;
  // The result of failing method 2 is encoded with request id 5 and parsed back with its error
  // record.
  const std::string text = encodeCallResult(5, obj.invoke(2, InvokeKind::Method, {}));
  int64_t id = 0;
  CallResult r;
  ASSERT_TRUE(parseCallResult(text, id, r));
  EXPECT_EQ(id, 5);
  EXPECT_EQ(r.hr, 0x80000003u);
  EXPECT_EQ(r.error.source, u"{0D8E5C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
  EXPECT_EQ(r.error.iid, "{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}");
  EXPECT_EQ(r.error.description, u"0072:test failure");
}

TEST(WireProtocol, PerformResolvesNamesAndDispids) {
  TestObject obj;
  CallRequest ids;
  ids.op = CallOp::Ids;
  ids.name = u"Site";
  // An Ids request resolves "Site" to dispid 3, returned as an int64 value.
  EXPECT_EQ(std::get<int64_t>(perform(obj, ids).value), 3);
  CallRequest byId;
  // With no name set, the call goes by dispid 1, the echo method.
  byId.dispid = 1;
  byId.args = {Variant{std::u16string(u"x")}};
  EXPECT_EQ(std::get<std::u16string>(perform(obj, byId).value), u"x");
  CallRequest unknown;
  unknown.name = u"nope";
  EXPECT_EQ(perform(obj, unknown).hr, DISP_E_UNKNOWNNAME);
}
