#pragma once
// Calls legacy routes the way the object server does (handleReq) and reads the answers.
#include <rapidjson/document.h>

#include <string>

#include "legacy/dispatch/HandleReq.h"

namespace sigvale::test {

// The answer of a route that must answer (a failing dispatch fails the test and gives an empty
// object).
rapidjson::Document callLegacy(const std::string& route, const std::string& paramsJson);
// The answer text as written (empty when the dispatch refused).
std::string rawLegacy(const std::string& route, const std::string& paramsJson);
// Whether the dispatch answered or refused.
legacy::ReqStatus legacyStatus(const std::string& route, const std::string& paramsJson);

inline uint32_t retCode(const rapidjson::Document& d) {
  return d.HasMember("retCode") && d["retCode"].IsUint() ? d["retCode"].GetUint() : 0xDEADBEEF;
}
inline std::string member(const rapidjson::Value& v, const char* key) {
  return v.HasMember(key) && v[key].IsString() ? v[key].GetString() : std::string("<missing>");
}

}  // namespace sigvale::test
