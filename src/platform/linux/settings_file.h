// The text form of one settings key's file: a header line, then one line per value,
//   sz <name> <text>   or   dword <name> <decimal>
// with name and text escaped so that a line holds only printable ASCII without spaces.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace port::settings_file {

using Value = std::variant<std::string, uint32_t>;
using Values = std::map<std::string, Value, std::less<>>;

struct Contents {
  Values values;
  // Some line (or the header) could not be read; its values are left out.
  bool malformed = false;
};

Contents Parse(std::string_view text);
std::string Serialize(const Values& values);

}  // namespace port::settings_file
