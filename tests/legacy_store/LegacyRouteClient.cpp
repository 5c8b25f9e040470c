#include "tests/legacy_store/LegacyRouteClient.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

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
  if (d.HasParseError() || !d.IsObject()) d.SetObject();
  return d;
}

std::string rawLegacy(const std::string& route, const std::string& paramsJson) {
  return text::toU8(legacy::handleReq(text::toU16(route), text::toU16(paramsJson)).answer);
}

legacy::ReqStatus legacyStatus(const std::string& route, const std::string& paramsJson) {
  return legacy::handleReq(text::toU16(route), text::toU16(paramsJson)).status;
}

std::string b64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string unb64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t len = static_cast<size_t>(n);
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() > 1 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

}  // namespace sigvale::test
