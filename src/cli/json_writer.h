// A small JSON writer for --json output: objects, arrays, strings, integers, booleans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// text as a JSON string literal, quotes included. Bytes that are not valid UTF-8 become U+FFFD,
// so the output is valid JSON even for a file name that is not.
std::string JsonQuote(std::string_view text);

// Builds one JSON text; commas and key/value order are its business, e.g.
//   JsonWriter json; json.BeginObject().Key("ok").Bool(true).EndObject(); out << json.str();
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view value);
  JsonWriter& Int(int64_t value);
  JsonWriter& UInt(uint64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  const std::string& str() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  std::vector<bool> has_items_;  // one per open object or array
  bool after_key_ = false;
};

}  // namespace cli
