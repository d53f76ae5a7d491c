/*
 * Converts by bit arithmetic and keeps no state between calls. DecodeUtf8 takes one code point
 * from the front of the text, so a caller walks a string by the length it returns. Utf8FromUtf16
 * joins surrogate pairs and passes each code point to Append, which does not check its argument.
 */
#include "platform/utf8.h"

namespace port {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void Append(std::string& out, char32_t code) {
  const auto put = [&out](uint32_t byte) { out += static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | code >> 6);
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | code >> 12);
    put(0x80 | (code >> 6 & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | code >> 18);
    put(0x80 | (code >> 12 & 0x3F));
    put(0x80 | (code >> 6 & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

}  // namespace

size_t DecodeUtf8(std::string_view text, char32_t* code) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  // C0 and C1 could start only overlong two-byte forms, so the range begins at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // E2 82 AC gives 2, then 0x82, then 0x20AC.
    value = value << 6 | (byte(i) & 0x3F);
  }
  // Some overlong forms pass the lead byte test: E0 80 80 would give 0.
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  *code = value;
  return length;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code >= 0x10000) {
    // For 0x1F600 the offset 0xF600 splits into 0x3D and 0x200, giving D83D DE00.
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      Append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low half is consumed here, or the next round would turn it into a replacement
      // character.
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      Append(out, kReplacement);
    } else {
      Append(out, unit);
    }
  }
  return out;
}

}  // namespace port
