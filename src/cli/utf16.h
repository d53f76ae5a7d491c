// UTF-16 from the device (USB string descriptors) as UTF-8 for the terminal and JSON.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A surrogate without its partner becomes U+FFFD, so the result is always valid UTF-8.
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace cli
