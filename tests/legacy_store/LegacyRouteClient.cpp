/*
 * Test helpers around legacy::handleReq: each converts the UTF-8 route and JSON parameters to
 * UTF-16, dispatches, and returns the parsed answer, the answer text back in UTF-8, or only the
 * status. callLegacy records a non-fatal failure when the request is not Answered or the answer
 * does not parse.
 */
#include "tests/legacy_store/LegacyRouteClient.h"

#include <gtest/gtest.h>

#include "platform/text/Utf.h"

namespace sigvale::test {

rapidjson::Document callLegacy(const std::string& route, const std::string& paramsJson) {
  const legacy::ReqOutcome out = legacy::handleReq(text::toU16(route), text::toU16(paramsJson));
  rapidjson::Document d;
  d.SetObject();
  EXPECT_EQ(out.status, legacy::ReqStatus::Answered) << route << " " << paramsJson;
  if (out.status != legacy::ReqStatus::Answered) return d;
  const std::string answer = text::toU8(out.answer);
  d.Parse(answer.c_str());
  EXPECT_FALSE(d.HasParseError()) << answer;
  // rapidjson's HasMember and operator[] need an object, so an array or unparsable answer becomes
  // an empty object that callers can still query.
  if (d.HasParseError() || !d.IsObject()) d.SetObject();
  return d;
}

std::string rawLegacy(const std::string& route, const std::string& paramsJson) {
  return text::toU8(legacy::handleReq(text::toU16(route), text::toU16(paramsJson)).answer);
}

legacy::ReqStatus legacyStatus(const std::string& route, const std::string& paramsJson) {
  return legacy::handleReq(text::toU16(route), text::toU16(paramsJson)).status;
}

}  // namespace sigvale::test
