#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

std::u16string ToUtf16(std::string_view ansi, size_t room = 64) {
  std::u16string out(room, u'#');
  out.resize(port::Windows1252().ToUtf16(ansi, out));
  return out;
}

std::string FromUtf16(std::u16string_view text, size_t room = 64) {
  std::string out(room, '#');
  out.resize(port::Windows1252().FromUtf16(text, out));
  return out;
}

// Every byte comes back as itself, the five unassigned ones included (Windows gives them the C1
// control of the same value), and the assigned ones of 0x80..0x9F are not Latin-1.
TEST(CodePageTest, Windows1252RoundTripsEveryByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte)
    all.push_back(static_cast<char>(byte));
  const std::u16string wide = ToUtf16(all, 256);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(FromUtf16(wide, 256), all);

  const struct {
    uint8_t byte;
    char16_t unit;
  } cases[] = {{0x00, u'\0'},     {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'},
               {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'},
               {0x92, u'\u2019'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE1, u'\u00E1'},
               {0xFF, u'\u00FF'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(wide[c.byte], c.unit);
  }
}

TEST(CodePageTest, UnmappableUnitsBecomeQuestionMarksOneEach) {
  // U+0100 has no byte; a surrogate pair gives one '?' per half.
  EXPECT_EQ(FromUtf16(u"a\u0100\u20ACb\U0001F600"),
            "a?\x80"
            "b??");
}

TEST(CodePageTest, ConvertsOnlyWhatFitsAndAddsNoTerminator) {
  EXPECT_EQ(ToUtf16("abcdef", 4), u"abcd");
  EXPECT_EQ(FromUtf16(u"abcdef", 3), "abc");
  EXPECT_EQ(ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(ToUtf16("", 4), u"");
}

TEST(CodePageTest, InstalledCodePageReplacesTheSystemOne) {
  port::SingleByteCodePage::HighHalf high{};
  high.fill(u'\u00B7');
  const port::SingleByteCodePage dotted(high);
  port::InstallCodePage(&dotted);
  std::array<char16_t, 2> out{};
  EXPECT_EQ(port::CurrentCodePage().ToUtf16("\xE9x", out), 2u);
  EXPECT_EQ(out[0], u'\u00B7');
  port::InstallCodePage(nullptr);
  EXPECT_EQ(&port::CurrentCodePage(), &port::SystemCodePage());
}

}  // namespace
