// UTF-16 from the device (USB string descriptors) as UTF-8 for the terminal and JSON, and text
// from the command line and JSON files as UTF-16 for the device.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace cli {

using port::DecodeUtf8;
using port::Utf8FromUtf16;

// nullopt when text is not valid UTF-8.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

}  // namespace cli
