#include "cli/hex_bytes.h"

namespace cli {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, std::string* error) {
  if (text == "-") return std::vector<uint8_t>{};
  const std::string quoted = "'" + std::string(text) + "'";
  if (text.empty()) {
    *error = "'' is not a hex byte string (use - for no bytes)";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || (i + 1 < text.size() && low < 0)) {
      *error = quoted + " is not a hex byte string (two hex digits per byte, - for none)";
      return std::nullopt;
    }
    if (i + 1 >= text.size()) {
      *error = quoted + " has an odd number of hex digits (two per byte)";
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string FormatHexBytes(std::span<const uint8_t> bytes, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += separator;
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace cli
