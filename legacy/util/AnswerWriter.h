#pragma once
// The answer writer: one compact JSON object in UTF-8, written as it goes. Keys and strings
// come in as UTF-16; '"' and '\' are escaped, U+0008, U+0009, U+000A, U+000C and U+000D as
// \b \t \n \f \r, every other character below U+0020 as \u00XX (upper-case digits); all other
// characters, '/' and non-ASCII included, are written as UTF-8. A lone surrogate, which has no
// UTF-8 form, is written as U+FFFD so that the answer stays well-formed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sigvale::legacy {

class AnswerWriter {
 public:
  AnswerWriter();  // the answer object is open

  // Building blocks for nested values (arrays, objects inside the answer).
  AnswerWriter& key(std::u16string_view name);
  AnswerWriter& str(std::u16string_view value);
  AnswerWriter& uint(uint32_t value);
  AnswerWriter& boolean(bool value);
  AnswerWriter& startObject();
  AnswerWriter& endObject();
  AnswerWriter& startArray();
  AnswerWriter& endArray();

  // Closes whatever is open, the answer object last, and hands over the text.
  std::string finish();

  // The same steps under the names of RapidJSON's SAX writer, for writers shared as templates
  // (keys and strings in UTF-8 here; a string that is not UTF-8 is written up to its first
  // ill-formed sequence).
  bool StartObject() { return startObject(), true; }
  bool EndObject(size_t = 0) { return endObject(), true; }
  bool StartArray() { return startArray(), true; }
  bool EndArray(size_t = 0) { return endArray(), true; }
  bool Key(const char* utf8) { return key(fromUtf8(utf8, std::char_traits<char>::length(utf8))), true; }
  bool Key(const char* utf8, size_t n, bool = false) { return key(fromUtf8(utf8, n)), true; }
  bool String(const char* utf8) { return str(fromUtf8(utf8, std::char_traits<char>::length(utf8))), true; }
  bool String(const char* utf8, size_t n, bool = false) { return str(fromUtf8(utf8, n)), true; }
  bool Uint(unsigned value) { return uint(value), true; }
  bool Bool(bool value) { return boolean(value), true; }

 private:
  static std::u16string fromUtf8(const char* utf8, size_t n);
  void beforeValue();
  void open(char c);
  void close();  // the innermost open container

  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  std::string closers_;      // per open container: the character that closes it
  bool afterKey_ = false;
};

// The members every handler writes.
void writeStr(AnswerWriter& w, std::u16string_view key, std::u16string_view value);
void writeUint(AnswerWriter& w, std::u16string_view key, uint32_t value);
void writeBool(AnswerWriter& w, std::u16string_view key, bool value);
// "retCode": 0, "retMsg": "Success".
void writeRetOk(AnswerWriter& w);
// "retCode": code, "retMsg": message.
void writeRetErr(AnswerWriter& w, uint32_t code, std::u16string_view message);

}  // namespace sigvale::legacy
