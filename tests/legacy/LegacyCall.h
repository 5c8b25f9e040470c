#pragma once
// Drives one legacy route through handleReq (no server) and reads the answer.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "legacy/dispatch/HandleReq.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy::test {

struct LegacyAnswer {
  ReqStatus status = ReqStatus::BadRequest;
  std::string text;  // the answer as UTF-8
  rapidjson::Document doc;

  uint32_t retCode() const { return doc["retCode"].GetUint(); }  // the first "retCode"
  std::string str(const char* name) const {
    return doc.HasMember(name) && doc[name].IsString() ? doc[name].GetString() : "<missing>";
  }
};

inline LegacyAnswer callRoute(const std::u16string& route, const std::string& paramsUtf8) {
  LegacyAnswer a;
  const ReqOutcome out = handleReq(route, text::toU16(paramsUtf8));
  a.status = out.status;
  a.text = text::toU8(out.answer);
  if (out.status == ReqStatus::Answered) {
    a.doc.Parse(a.text.c_str());
    EXPECT_FALSE(a.doc.HasParseError()) << a.text;
    EXPECT_TRUE(a.doc.IsObject()) << a.text;
  }
  return a;
}

}  // namespace sigvale::legacy::test
