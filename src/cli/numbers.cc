#include "cli/numbers.h"

#include <limits>

namespace cli {
namespace {

int DigitValue(char c, int base) {
  int value = base;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t min, uint64_t max,
                                    std::string* error) {
  const std::string_view original = text;
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  const auto range_error = [&] {
    const bool hex = base == 16;
    *error = Quoted(original) + " is out of range (" +
             (hex ? FormatHex(min, 0) : std::to_string(min)) + " to " +
             (hex ? FormatHex(max, 0) : std::to_string(max)) + ")";
    return std::nullopt;
  };

  if (text.empty()) {
    *error = Quoted(original) + " is not a number (decimal, or hex after 0x)";
    return std::nullopt;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) {
      *error = Quoted(original) + " is not a number (decimal, or hex after 0x)";
      return std::nullopt;
    }
    if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) /
                    static_cast<uint64_t>(base)) {
      overflow = true;  // keep scanning: a bad digit later is the clearer message
    } else {
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
  }
  if (overflow || value < min || value > max) return range_error();
  return value;
}

std::string FormatHex(uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(out.size()) < digits)
    out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
  return "0x" + out;
}

}  // namespace cli
