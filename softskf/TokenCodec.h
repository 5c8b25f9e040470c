#pragma once
// Text form of a token record (JSON, binary values in hexadecimal).
#include <string>

#include "softskf/TokenModel.h"

namespace softskf {

std::string encodeToken(const TokenRecord& record);
// False when the text is not a token record.
bool decodeToken(const std::string& text, TokenRecord& record);

}  // namespace softskf
