// The system code page through the Win32 conversions. Wine's default ANSI code page is 1252,
// which also checks our own Windows-1252 table against Windows'.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/code_page.h"

namespace {

TEST(Win32CodePageTest, AgreesWithTheTableOnEveryByteBothWays) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP();
  const port::CodePage& system = port::SystemCodePage();
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::array<char16_t, 1> ours{}, windows{};
    ASSERT_EQ(system.ToUtf16(one, windows), 1u);
    port::Windows1252().ToUtf16(one, ours);
    EXPECT_EQ(ours[0], windows[0]) << byte;
    std::array<char, 1> back{};
    ASSERT_EQ(system.FromUtf16(std::u16string(1, windows[0]), back), 1u);
    EXPECT_EQ(static_cast<uint8_t>(back[0]), byte);
  }
}

TEST(Win32CodePageTest, ConvertsWholeCharactersThatFit) {
  const port::CodePage& system = port::SystemCodePage();
  std::array<char16_t, 2> wide{};
  EXPECT_EQ(system.ToUtf16("abc", wide), 2u);
  EXPECT_EQ(system.ToUtf16("", wide), 0u);
  // Each half of a surrogate pair becomes a '?' of its own, as on single-byte pages.
  std::array<char, 3> narrow{};
  EXPECT_EQ(system.FromUtf16(u"a\U0001F600", std::span(narrow).first(2)), 2u);
  EXPECT_EQ(system.FromUtf16(u"a\U0001F600", narrow), 3u);
  EXPECT_EQ(std::string(narrow.data(), 3), "a??");
  std::array<char16_t, 1> one{};
  EXPECT_EQ(system.ToUtf16(std::string_view("\0x", 2), one), 1u);
  EXPECT_EQ(one[0], u'\0');
}

}  // namespace
