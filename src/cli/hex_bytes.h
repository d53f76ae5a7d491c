// Byte strings on the command line: two hex digits per byte in wire order, no separators
// ("0010"); "-" is the empty string.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The bytes of text; otherwise nullopt and a message quoting the text.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, std::string* error);

// Lowercase hex, two digits per byte, with separator between bytes.
std::string FormatHexBytes(std::span<const uint8_t> bytes, std::string_view separator = " ");

}  // namespace cli
