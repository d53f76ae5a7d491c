#include "platform/code_page.h"

#include <algorithm>
#include <atomic>

namespace port {
namespace {

std::atomic<const CodePage*> g_code_page{nullptr};

constexpr SingleByteCodePage::HighHalf Windows1252HighHalf() {
  SingleByteCodePage::HighHalf high{};
  constexpr char16_t kC1Row[32] = {
      u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
      u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
      u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
      u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
  for (size_t i = 0; i < 32; ++i)
    high[i] = kC1Row[i];
  // 0xA0..0xFF are Latin-1.
  for (size_t i = 32; i < high.size(); ++i)
    high[i] = static_cast<char16_t>(0x80 + i);
  return high;
}

}  // namespace

size_t SingleByteCodePage::ToUtf16(std::string_view ansi, std::span<char16_t> out) const {
  const size_t count = std::min(ansi.size(), out.size());
  for (size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<uint8_t>(ansi[i]);
    out[i] = byte < 0x80 ? char16_t{byte} : high_[byte - 0x80u];
  }
  return count;
}

size_t SingleByteCodePage::FromUtf16(std::u16string_view text, std::span<char> out) const {
  const size_t count = std::min(text.size(), out.size());
  for (size_t i = 0; i < count; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      out[i] = static_cast<char>(unit);
      continue;
    }
    const auto* found = std::find(high_.begin(), high_.end(), unit);
    out[i] =
        found == high_.end() ? kDefaultAnsiChar : static_cast<char>(0x80 + (found - high_.begin()));
  }
  return count;
}

const SingleByteCodePage& Windows1252() {
  static const SingleByteCodePage kCodePage(Windows1252HighHalf());
  return kCodePage;
}

void InstallCodePage(const CodePage* code_page) {
  g_code_page.store(code_page);
}

const CodePage& CurrentCodePage() {
  const CodePage* code_page = g_code_page.load();
  return code_page != nullptr ? *code_page : SystemCodePage();
}

}  // namespace port
