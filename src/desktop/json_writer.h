// JSON for other programs to read (--verify --json): a writer that puts
// the commas and escapes the strings, and the names of the high-score
// table (code page 437 bytes) as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bz {

// Writes one JSON value, compact, into text(). Keys and values go in the
// order they are given; the writer only checks nothing is left open.
class JsonWriter {
 public:
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  // The key of the next value in an object.
  JsonWriter& Key(std::string_view key);
  // A string given in UTF-8 (bytes that are no UTF-8 become U+FFFD).
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The text once every object and array is closed.
  const std::string& text() const { return text_; }
  bool complete() const { return open_.empty() && !text_.empty(); }

 private:
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);
  void Comma();
  std::string text_;
  std::vector<bool> open_;  // per open bracket: something was written in it
  bool after_key_ = false;
};

// text as a JSON string, quotes included: quotes, backslash and control
// characters escaped, bytes that are no UTF-8 replaced by U+FFFD.
std::string JsonQuoted(std::string_view text);

// Bytes of code page 437 (what the game shows and keeps) as UTF-8: the
// lower half is ASCII, the upper half letters, signs and box lines.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace bz
