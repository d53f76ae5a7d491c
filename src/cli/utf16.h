// UTF-16 from the device (USB string descriptors) as UTF-8 for the terminal and JSON, and text
// from the command line and JSON files as UTF-16 for the device.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A surrogate without its partner becomes U+FFFD, so the result is always valid UTF-8.
std::string Utf8FromUtf16(std::u16string_view text);

// Length of the valid UTF-8 sequence at the start of text and its code point in *code, or 0 when
// text does not start with one (overlong forms, surrogates and values past U+10FFFF are not
// valid).
size_t DecodeUtf8(std::string_view text, char32_t* code);

// nullopt when text is not valid UTF-8.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

}  // namespace cli
