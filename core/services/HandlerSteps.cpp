/*
 * Provides request and answer steps shared by handlers. RequestFields chains typed reads, skips
 * every read after the first failure, and keeps only the first failing field's name for result to
 * log. logStep and finishAnswer log step results and close the answer.
 */
#include "core/services/HandlerSteps.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/RequestReaders.h"
#include "core/gateway/ResultCodes.h"

namespace sigvale {

template <class T, class Reader>
RequestFields& RequestFields::read(const char16_t* name, T& out, Reader reader) {
  // After a failure, later readers are not called and their outputs keep their previous values; if
  // inType fails, inParam is never read.
  if (failed_ == nullptr && !reader(doc_, name, out)) failed_ = name;
  return *this;
}

RequestFields& RequestFields::str(const char16_t* name, std::u16string& out) { return read(name, out, readStr); }

RequestFields& RequestFields::uint(const char16_t* name, uint32_t& out) { return read(name, out, readUint); }

RequestFields& RequestFields::boolean(const char16_t* name, bool& out) { return read(name, out, readBool); }

RequestFields& RequestFields::b64(const char16_t* name, BinData& out) { return read(name, out, readB64); }

RequestFields& RequestFields::strList(const char16_t* name, std::vector<std::u16string>& out) {
  return read(name, out, readStrList);
}

uint32_t RequestFields::result() const {
  if (failed_ == nullptr) return rc::kOk;
  // failed_ is the caller's pointer, not a copy, so field names must outlive this object; the
  // handlers pass literals.
  log().debug("Parse Json Catch : lastErrMsg  = {}", logText(failed_));
  return rc::kBadParam;
}

uint32_t logStep(const char* step, uint32_t code) {
  // The code prints as 0x and eight hex digits; for example, 255 prints as 0x000000ff.
  log().info("{} : {:#010x}", step, code);
  return code;
}

uint32_t finishAnswer(JsonWriter& w, uint32_t code) {
  if (code == rc::kOk) {
    writeSuccess(w);
  } else {
    writeError(w, code);
  }
  return rc::kOk;
}

}  // namespace sigvale
