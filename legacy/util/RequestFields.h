#pragma once
// The request field readers. The parameter text is one JSON document whose root must be an
// object; each reader takes one required member of a fixed JSON type (the first of two members
// with the same name counts) and fails when it is missing or of another type.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class RequestFields {
 public:
  // False for a parse error or a root that is not an object.
  bool parse(const std::string& utf8);

  // A string, converted to UTF-16 (a string that does not convert gives an empty string).
  bool readStr(const char* name, std::u16string& out) const;
  // A number held as an unsigned 32-bit integer: no fraction, no exponent, not negative.
  bool readUint(const char* name, uint32_t& out) const;
  bool readBool(const char* name, bool& out) const;
  // An array of strings only (an empty array is accepted).
  bool readStrList(const char* name, std::vector<std::u16string>& out) const;
  // A string whose UTF-8 bytes are Base64-decoded; an empty string gives no bytes.
  bool readB64(const char* name, BinData& out) const;

 private:
  const rapidjson::Value* member(const char* name) const;
  rapidjson::Document doc_;
};

}  // namespace sigvale::legacy
