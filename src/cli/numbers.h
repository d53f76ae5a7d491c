// Numbers as the command line takes them: decimal, or 0x and hex digits. A leading 0 is still
// decimal, since octal surprises people who pad addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The value of text when it is a number within min..max; otherwise nullopt and a message that
// quotes the text and says what was wrong.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t min, uint64_t max,
                                    std::string* error);

// "0x" and exactly `digits` lowercase hex digits (more when the value needs them).
std::string FormatHex(uint64_t value, int digits);

}  // namespace cli
