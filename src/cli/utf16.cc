/*
 * Turns UTF-8 into UTF-16 one code point at a time and gives up at the first malformed sequence.
 */
#include "cli/utf16.h"

namespace cli {

std::optional<std::u16string> Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  while (!text.empty()) {
    char32_t code = 0;
    const size_t length = DecodeUtf8(text, &code);
    // Also guarantees progress: removing a prefix of 0 bytes would loop forever.
    if (length == 0) return std::nullopt;
    port::AppendUtf16(out, code);
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace cli
