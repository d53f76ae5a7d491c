// UTF-8 decoding and UTF-16 to UTF-8 shared by the command line's text and the Linux backends'
// sysfs strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace port {

// Length of the valid UTF-8 sequence at the start of text and its code point in *code, or 0 when
// text does not start with one (overlong forms, surrogates and values past U+10FFFF are not
// valid).
size_t DecodeUtf8(std::string_view text, char32_t* code);

// A surrogate without its partner becomes U+FFFD, so the result is always valid UTF-8.
std::string Utf8FromUtf16(std::u16string_view text);

// The code point as one UTF-16 unit or a surrogate pair.
void AppendUtf16(std::u16string& out, char32_t code);

}  // namespace port
