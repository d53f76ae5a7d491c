// A strict reader for the small JSON files the commands take: one object whose values are strings
// and integers, nothing nested. Anything else is refused with a message that says where.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct JsonMember {
  enum class Kind { kString, kInteger };
  std::string key;
  Kind kind = Kind::kString;
  std::string text;        // kString: the value as UTF-8
  bool negative = false;   // kInteger: the sign, and
  uint64_t magnitude = 0;  // its size (an integer past 2^64 - 1 is refused)
};

// The members in file order; nullopt and a message ("line L, column C: ...") when text is not
// exactly one such object: bad syntax, invalid UTF-8, a repeated key, a fraction or exponent,
// true/false/null, an array or an object as a value.
std::optional<std::vector<JsonMember>> ParseFlatJsonObject(std::string_view text,
                                                           std::string* error);

}  // namespace cli
