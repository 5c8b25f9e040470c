/*
 * Writes a JSON object incrementally into out_, keeping two parallel stacks per open container.
 * first_ says whether a comma is due, and closers_ holds the closing bracket. Every key and value
 * passes through beforeValue, which places commas, while afterKey_ lets a value follow its key's
 * colon directly. The constructor opens the root object, and finish closes whatever is still open.
 */
#include "legacy/util/AnswerWriter.h"

#include "platform/text/Utf.h"

namespace sigvale::legacy {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The escape of a character that is not written as itself, or null.
const char* escapeOf(char16_t c) {
  switch (c) {
    case u'"': return "\\\"";
    case u'\\': return "\\\\";
    case u'\b': return "\\b";
    case u'\t': return "\\t";
    case u'\n': return "\\n";
    case u'\f': return "\\f";
    case u'\r': return "\\r";
    default: return nullptr;
  }
}

void appendQuoted(std::string& out, std::u16string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  size_t runStart = 0;  // characters written as themselves are converted a run at a time
  const auto flush = [&](size_t end) {
    out += text::toU8(s.substr(runStart, end - runStart));
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // A valid surrogate pair stays in the run, so the converter sees both halves together.
    if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
      ++i;
      continue;
    }
    const char* escape = escapeOf(c);
    // Plain characters only extend the run; anything else flushes the run before it and starts a
    // new run after it. For example, in a, line feed, b: a is flushed, \n is appended, and b
    // starts the next run.
    if (escape == nullptr && c >= 0x20 && !isHighSurrogate(c) && !isLowSurrogate(c)) continue;
    flush(i);
    runStart = i + 1;
    if (escape != nullptr) {
      out += escape;
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for a lone surrogate
    }
  }
  flush(s.size());
  out.push_back('"');
}

}  // namespace

AnswerWriter::AnswerWriter() { open('{'); }

std::u16string AnswerWriter::fromUtf8(const char* utf8, size_t n) { return text::toU16(std::string_view(utf8, n)); }

void AnswerWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // With no container open (after the root has closed), no comma is written.
  if (!first_.empty()) {
    // A key counts as its container's element, so {"a":1,"b":2} gets a comma before "b" and none
    // between a key and its value.
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

void AnswerWriter::open(char c) {
  beforeValue();
  out_.push_back(c);
  first_.push_back(true);
  closers_.push_back(c == '{' ? '}' : ']');
}

void AnswerWriter::close() {
  // An unbalanced end call is ignored instead of writing a stray bracket.
  if (closers_.empty()) return;
  out_.push_back(closers_.back());
  closers_.pop_back();
  first_.pop_back();
}

AnswerWriter& AnswerWriter::key(std::u16string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

AnswerWriter& AnswerWriter::str(std::u16string_view value) {
  beforeValue();
  appendQuoted(out_, value);
  return *this;
}

AnswerWriter& AnswerWriter::uint(uint32_t value) {
  beforeValue();
  out_ += std::to_string(value);
  return *this;
}

AnswerWriter& AnswerWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

AnswerWriter& AnswerWriter::startObject() {
  open('{');
  return *this;
}

AnswerWriter& AnswerWriter::endObject() {
  close();
  return *this;
}

AnswerWriter& AnswerWriter::startArray() {
  open('[');
  return *this;
}

AnswerWriter& AnswerWriter::endArray() {
  close();
  return *this;
}

std::string AnswerWriter::finish() {
  // Containers close innermost first; the root object is the outermost.
  while (!closers_.empty()) close();
  return std::move(out_);
}

void writeStr(AnswerWriter& w, std::u16string_view key, std::u16string_view value) { w.key(key).str(value); }

void writeUint(AnswerWriter& w, std::u16string_view key, uint32_t value) { w.key(key).uint(value); }

void writeBool(AnswerWriter& w, std::u16string_view key, bool value) { w.key(key).boolean(value); }

void writeRetOk(AnswerWriter& w) { writeRetErr(w, 0, u"Success"); }

void writeRetErr(AnswerWriter& w, uint32_t code, std::u16string_view message) {
  writeUint(w, u"retCode", code);
  writeStr(w, u"retMsg", message);
}

}  // namespace sigvale::legacy
