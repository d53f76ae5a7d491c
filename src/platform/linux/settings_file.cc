#include "platform/linux/settings_file.h"

#include <charconv>
#include <optional>

namespace port::settings_file {
namespace {

constexpr std::string_view kHeader = "pelirow-settings 1";
constexpr std::string_view kString = "sz";
constexpr std::string_view kDword = "dword";

bool Plain(char c) {
  return c > ' ' && c <= '~' && c != '\\';
}

void Escape(std::string_view in, std::string& out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : in) {
    if (Plain(c)) {
      out += c;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (Plain(c)) {
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= in.size()) return std::nullopt;
    if (in[i + 1] == '\\') {
      out += '\\';
      i += 1;
      continue;
    }
    if (in[i + 1] != 'x' || i + 3 >= in.size()) return std::nullopt;
    const int high = HexDigit(in[i + 2]);
    const int low = HexDigit(in[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return out;
}

std::optional<uint32_t> ParseDword(std::string_view text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// One "type name value" line; false when it is not one.
bool ParseLine(std::string_view line, Values& values) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view type = line.substr(0, first);
  const std::optional<std::string> name = Unescape(line.substr(first + 1, second - first - 1));
  const std::string_view raw = line.substr(second + 1);
  if (!name) return false;
  if (type == kString) {
    std::optional<std::string> text = Unescape(raw);
    if (!text) return false;
    values.insert_or_assign(*name, std::move(*text));
    return true;
  }
  if (type == kDword) {
    const std::optional<uint32_t> number = ParseDword(raw);
    if (!number) return false;
    values.insert_or_assign(*name, *number);
    return true;
  }
  return false;
}

}  // namespace

Contents Parse(std::string_view text) {
  Contents contents;
  bool header = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (header) {
      if (line != kHeader) {
        contents.malformed = true;
        return contents;
      }
      header = false;
    } else if (!line.empty() && !ParseLine(line, contents.values)) {
      contents.malformed = true;
    }
  }
  if (header) contents.malformed = true;  // no header at all
  return contents;
}

std::string Serialize(const Values& values) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [name, value] : values) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      out += kString;
      out += ' ';
      Escape(name, out);
      out += ' ';
      Escape(*text, out);
    } else {
      out += kDword;
      out += ' ';
      Escape(name, out);
      out += ' ';
      out += std::to_string(std::get<uint32_t>(value));
    }
    out += '\n';
  }
  return out;
}

}  // namespace port::settings_file
