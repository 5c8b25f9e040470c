#pragma once
// The common steps of the key-free handlers: reading the fields in order, logging each step's
// result, and closing the answer with its envelope.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/Json.h"

namespace sigvale {

// Fields are read one after another in the handler's order; the first refusal is logged with the
// field's name and answered as a parameter error.
class RequestFields final {
 public:
  explicit RequestFields(const JsonDoc& doc) : doc_(doc) {}

  RequestFields& str(const char16_t* name, std::u16string& out);
  RequestFields& uint(const char16_t* name, uint32_t& out);
  RequestFields& boolean(const char16_t* name, bool& out);
  RequestFields& b64(const char16_t* name, BinData& out);
  RequestFields& strList(const char16_t* name, std::vector<std::u16string>& out);

  // 0 when every field was read, else the parameter-error code.
  uint32_t result() const;

 private:
  template <class T, class Reader>
  RequestFields& read(const char16_t* name, T& out, Reader reader);

  const JsonDoc& doc_;
  const char16_t* failed_ = nullptr;
};

// Logs a handler step's completion and result at info level and passes the code on.
uint32_t logStep(const char* step, uint32_t code);

// Ends the answer: "retCode"/"retMsg" of success when code is 0, of the error otherwise. A handler's
// own result is 0 either way, since its failure travels inside the answer.
uint32_t finishAnswer(JsonWriter& w, uint32_t code);

}  // namespace sigvale
