// The request dispatch without the object server: the route table, the field readers as a
// handler sees them, and the answers handlers write.
#include <gtest/gtest.h>

#include "legacy/dispatch/HandleReq.h"
#include "legacy/handlers/RouteTable.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"
#include "platform/text/Utf.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::legacy;
using sigvale::text::toU16;
using sigvale::text::toU8;

namespace {

// Reads one field of each reader type named by the route and answers what it read.
class ProbeHdl final : public IHandler {
 public:
  // The && chain reads the fields in a fixed order and stops at the first refusal, so any missing
  // or mistyped field fails doInitReq, and the dispatcher then reports BadRequest.
  bool doInitReq(const std::string& params) override {
    RequestFields f;
    return f.parse(params) && f.readUint("byteLen", byteLen_) && f.readStr("name", name_) &&
           f.readBool("flag", flag_) && f.readStrList("list", list_) && f.readB64("b64", bytes_);
  }
  // retCode and retMsg come first, then the values read; the list and the bytes are answered only
  // by their counts.
  bool doGetResp(std::string& answer) override {
    AnswerWriter w;
    writeRetOk(w);
    writeUint(w, u"byteLen", byteLen_);
    writeStr(w, u"name", name_);
    writeBool(w, u"flag", flag_);
    writeUint(w, u"listLen", static_cast<uint32_t>(list_.size()));
    writeUint(w, u"b64Len", static_cast<uint32_t>(bytes_.size()));
    answer = w.finish();
    return true;
  }

 private:
  uint32_t byteLen_ = 0;
  std::u16string name_;
  bool flag_ = false;
  std::vector<std::u16string> list_;
  BinData bytes_;
};

// Fails its operation: answers with a code, as every real handler does.
class FailingOpHdl final : public IHandler {
 public:
  bool doInitReq(const std::string&) override { return true; }
  // doGetResp still returns true with the error code inside the JSON, so a failed operation has
  // status Answered.
  bool doGetResp(std::string& answer) override {
    AnswerWriter w;
    writeRetErr(w, 0xFF000100, u"error in sign");
    answer = w.finish();
    return true;
  }
};

class NoAnswerHdl final : public IHandler {
 public:
  bool doInitReq(const std::string&) override { return true; }
  // Returning false yields NoAnswer with an empty answer.
  bool doGetResp(std::string&) override { return false; }
};

class ThrowingHdl final : public IHandler {
 public:
  bool doInitReq(const std::string&) override { return true; }
  // The dispatcher catches the exception and reports NoAnswer, as the last table row checks.
  bool doGetResp(std::string&) override { throw std::bad_alloc(); }
};

// Routes are matched by exact, case-sensitive comparison of whole names, and a null factory marks
// a known route that is refused like an unknown one.
const Route kProbeRoutes[] = {
    {u"/probe", &makeHandler<ProbeHdl>},
    {u"/probe", &makeHandler<NoAnswerHdl>},  // never reached: the first equal name wins
    {u"/fail", &makeHandler<FailingOpHdl>},
    {u"/none", &makeHandler<NoAnswerHdl>},
    {u"/throw", &makeHandler<ThrowingHdl>},
    {u"/later", nullptr},
};
// std::size supplies the entry count, so adding a row needs no other change.
const RouteTable kProbeTable{kProbeRoutes, std::size(kProbeRoutes)};

// The escaped quotes and Chinese text check that readStr unescapes and writeStr escapes back. Four
// Base64 characters give three bytes, hence b64Len 3.
const char kGood[] = R"({"byteLen":16,"name":"证书/\"x\"","flag":true,"list":["a","b"],"b64":"AAEC"})";

}  // namespace

// A string route of length 8 keeps the zero and the x after /probe, so matching covers the whole
// length. Numbers written as 16.0 or 1e1 are refused even though whole. With duplicate members
// only the first counts, so a wrong-typed first member refuses the request even when a good one
// follows. 200000 nested brackets must be refused, not crash.
TEST(LegacyDispatch, RoutesAndReaders) {
  const struct {
    const char* what;
    std::u16string route;
    std::string params;
    ReqStatus status;
    const char* answer;  // for Answered
  } rows[] = {
      {"all fields", u"/probe", kGood, ReqStatus::Answered,
       R"({"retCode":0,"retMsg":"Success","byteLen":16,"name":"证书/\"x\"","flag":true,"listLen":2,"b64Len":3})"},
      {"route case", u"/PROBE", kGood, ReqStatus::BadRequest, nullptr},
      {"route prefix", u"/prob", kGood, ReqStatus::BadRequest, nullptr},
      {"route longer", u"/probe/", kGood, ReqStatus::BadRequest, nullptr},
      {"route with a zero inside", std::u16string(u"/probe\0x", 8), kGood, ReqStatus::BadRequest, nullptr},
      {"empty route", u"", kGood, ReqStatus::BadRequest, nullptr},
      {"route without handler yet", u"/later", "{}", ReqStatus::BadRequest, nullptr},
      {"number as string", u"/probe", R"({"byteLen":"16","name":"","flag":true,"list":[],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"number with fraction", u"/probe", R"({"byteLen":16.0,"name":"","flag":true,"list":[],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"number with exponent", u"/probe", R"({"byteLen":1e1,"name":"","flag":true,"list":[],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"negative number", u"/probe", R"({"byteLen":-1,"name":"","flag":true,"list":[],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"number above 32 bits", u"/probe", R"({"byteLen":4294967296,"name":"","flag":true,"list":[],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"largest number", u"/probe", R"({"byteLen":4294967295,"name":"","flag":false,"list":[],"b64":""})",
       ReqStatus::Answered,
       R"({"retCode":0,"retMsg":"Success","byteLen":4294967295,"name":"","flag":false,"listLen":0,"b64Len":0})"},
      {"first of two members counts", u"/probe",
       R"({"byteLen":7,"byteLen":"x","name":"","flag":true,"list":[],"b64":""})", ReqStatus::Answered,
       R"({"retCode":0,"retMsg":"Success","byteLen":7,"name":"","flag":true,"listLen":0,"b64Len":0})"},
      {"first of two members is of the wrong type", u"/probe",
       R"({"byteLen":"x","byteLen":7,"name":"","flag":true,"list":[],"b64":""})", ReqStatus::BadRequest, nullptr},
      {"bool as number", u"/probe", R"({"byteLen":1,"name":"","flag":1,"list":[],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"list with a number", u"/probe", R"({"byteLen":1,"name":"","flag":true,"list":["a",1],"b64":""})",
       ReqStatus::BadRequest, nullptr},
      {"missing field", u"/probe", R"({"byteLen":1,"name":"","flag":true,"list":[]})", ReqStatus::BadRequest,
       nullptr},
      {"unlisted members ignored", u"/probe",
       R"({"x":[{}],"byteLen":1,"name":"","flag":true,"list":[],"b64":"","y":null})", ReqStatus::Answered,
       R"({"retCode":0,"retMsg":"Success","byteLen":1,"name":"","flag":true,"listLen":0,"b64Len":0})"},
      {"array root", u"/probe", "[1,2]", ReqStatus::BadRequest, nullptr},
      {"string root", u"/probe", R"("x")", ReqStatus::BadRequest, nullptr},
      {"malformed", u"/probe", R"({"byteLen":16,)", ReqStatus::BadRequest, nullptr},
      {"trailing text", u"/probe", std::string(kGood) + "x", ReqStatus::BadRequest, nullptr},
      {"empty text", u"/probe", "", ReqStatus::BadRequest, nullptr},
      {"deep nesting", u"/probe", std::string(200000, '[') + std::string(200000, ']'), ReqStatus::BadRequest,
       nullptr},
      {"operation failure is an answer", u"/fail", "{}", ReqStatus::Answered,
       R"({"retCode":4278190336,"retMsg":"error in sign"})"},
      {"no answer", u"/none", "{}", ReqStatus::NoAnswer, nullptr},
      {"a throwing handler is no answer", u"/throw", "{}", ReqStatus::NoAnswer, nullptr},
  };
  for (const auto& r : rows) {
    // handleReqWith takes its table explicitly, so these rows never touch the server's own routes.
    const ReqOutcome out = handleReqWith(kProbeTable, r.route, toU16(r.params));
    EXPECT_EQ(out.status, r.status) << r.what;
    if (r.status == ReqStatus::Answered) {
      EXPECT_EQ(toU8(out.answer), r.answer) << r.what;
    } else {
      EXPECT_TRUE(out.answer.empty()) << r.what;
    }
  }
}

TEST(LegacyDispatch, InvalidUtf16ParametersAreABadRequest) {
  std::u16string params = toU16(kGood);
  // The unit lands before index 30, the closing quote of the name, and the unpaired unit fails the
  // conversion of the whole parameter text.
  params.insert(params.begin() + 30, char16_t(0xD800));  // a lone surrogate inside the name
  EXPECT_EQ(handleReqWith(kProbeTable, u"/probe", params).status, ReqStatus::BadRequest);
}

TEST(LegacyDispatch, InvalidUtf8InAStringReadsAsEmpty) {
  // C3 is a lead byte, and 28 is not a continuation byte, so the name is not valid UTF-8.
  const std::string params = "{\"byteLen\":1,\"name\":\"\xC3\x28\",\"flag\":true,\"list\":[],\"b64\":\"\"}";
  // The text cannot come from UTF-16, so drive the reader directly.
  RequestFields f;
  ASSERT_TRUE(f.parse(params));
  std::u16string name = u"unchanged";
  // The read still succeeds, and the invalid string replaces the earlier value with an empty one.
  EXPECT_TRUE(f.readStr("name", name));
  EXPECT_EQ(name, u"");
}

// The table is searched first to last, so its order is pinned; the count check catches an added or
// dropped route before the per-index names.
TEST(LegacyDispatch, EveryServerRouteIsPresentInOrder) {
  const char16_t* expected[] = {
      u"/CertStore/listCerts", u"/Certificate/parseCert", u"/Certificate/deleteCert", u"/Sign/sign",
      u"/Verify/verify", u"/Enc/enc", u"/Dec/dec", u"/Pkcs7/parsePkcs7", u"/KeyStore/listKeyStore",
      u"/Csr/genCsr", u"/InstallSignCert/installSignCert", u"/InstallEncCert/installEncCert", u"/Hash/hash",
      u"/Certificate/delete", u"/Server/version", u"/KeyCom/call", u"/token/token", u"/FileUtil/SelFile",
      u"/rand/rand", u"/symm/symm", u"/skf/listdev",
  };
  const RouteTable& table = serverRoutes();
  ASSERT_EQ(table.count, std::size(expected));
  for (size_t i = 0; i < table.count; ++i) EXPECT_EQ(table.routes[i].name, expected[i]) << i;
}

TEST(LegacyDispatch, ServerRoutesRefuseWhatTheyCannotServe) {
  sigvale::test::TempProfile profile;
  // Routes whose handlers are not built yet answer like unknown ones.
  for (size_t i = 0; i < serverRoutes().count; ++i) {
    const Route& r = serverRoutes().routes[i];
    // A null create marks such a route, so the loop follows the table as handlers are added.
    if (r.create == nullptr) {
      EXPECT_EQ(handleReq(r.name, u"{\"byteLen\":16}").status, ReqStatus::BadRequest) << toU8(r.name);
    }
  }
  // Route names are case-sensitive, so /sign/sign does not find /Sign/sign.
  EXPECT_EQ(handleReq(u"/sign/sign", u"{}").status, ReqStatus::BadRequest);
  // outType must be a JSON integer, so the string "1" and 1.5 are both refused.
  EXPECT_EQ(handleReq(u"/Server/version", u"{\"outType\":\"1\"}").status, ReqStatus::BadRequest);
  EXPECT_EQ(handleReq(u"/Server/version", u"{\"outType\":1.5}").status, ReqStatus::BadRequest);
}
