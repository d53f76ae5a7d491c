/*
 * Checks the conversion between single-byte code pages and UTF-16 in both directions. Two helpers
 * run the built-in Windows-1252 table into a buffer of chosen size, and the tests use them for
 * round trips, unmappable text and short buffers. Another test swaps the process-wide current page
 * and has to put the system one back. On Linux the built-in table is also compared with pages
 * loaded by name, and names of character sets that are not single-byte are refused.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The conversion fills the buffer and returns how many units it wrote, and the resize cuts the
// string to that. The # filling would show up if the count went beyond what was written.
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
  // The default room of 64 would cut the 256 bytes short.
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
    // Each byte gives exactly one unit, so the byte's value is also its index in the converted
    // text.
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
  // The explicit length of 3 carries the zero byte into the view; it is converted like any other
  // and does not end the text.
  EXPECT_EQ(ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(ToUtf16("", 4), u"");
}

TEST(CodePageTest, InstalledCodePageReplacesTheSystemOne) {
  // The table covers only bytes from 0x80 up, so 0xE9 becomes the dot while x is plain ASCII.
  port::SingleByteCodePage::HighHalf high{};
  high.fill(u'\u00B7');
  const port::SingleByteCodePage dotted(high);
  port::InstallCodePage(&dotted);
  std::array<char16_t, 2> out{};
  EXPECT_EQ(port::CurrentCodePage().ToUtf16("\xE9x", out), 2u);
  EXPECT_EQ(out[0], u'\u00B7');
  // Installing takes a pointer to a local object, so the page must be taken out before the test
  // returns. A null pointer brings the system page back.
  port::InstallCodePage(nullptr);
  EXPECT_EQ(&port::CurrentCodePage(), &port::SystemCodePage());
}

}  // namespace

#ifdef __linux__
// The hand-made Windows-1252 table against the C library's, and other code pages by name.
TEST(CodePageTest, SingleByteCodePagesLoadByNameAndOthersAreRefused) {
  std::string error;
  const auto cp1252 = port::LoadSingleByteCodePage("CP1252", &error);
  ASSERT_NE(cp1252, nullptr) << error;
  // Converts one byte at a time, so a mismatch names its byte. The unassigned bytes are compared
  // too.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::array<char16_t, 1> ours{}, theirs{};
    port::Windows1252().ToUtf16(one, ours);
    cp1252->ToUtf16(one, theirs);
    EXPECT_EQ(ours[0], theirs[0]) << byte;
  }

  const struct {
    const char* name;
    uint8_t byte;
    char16_t unit;
  } pages[] = {
      {"CP1251", 0xC0, u'\u0410'}, {"ISO-8859-2", 0xA1, u'\u0104'}, {"CP1250", 0x8A, u'\u0160'}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const auto loaded = port::LoadSingleByteCodePage(page.name, &error);
    ASSERT_NE(loaded, nullptr) << error;
    std::array<char16_t, 1> unit{};
    loaded->ToUtf16(std::string(1, static_cast<char>(page.byte)), unit);
    EXPECT_EQ(unit[0], page.unit);
    std::array<char, 1> back{};
    loaded->FromUtf16(std::u16string(1, page.unit), back);
    EXPECT_EQ(static_cast<uint8_t>(back[0]), page.byte);
  }

  // The first three can need more than one byte for a character, and the last names no set at all.
  // The error is cleared each time, so a message left from an earlier name cannot pass the check.
  for (const char* refused : {"UTF-8", "SHIFT_JIS", "UTF-16LE", "NO-SUCH-SET"}) {
    SCOPED_TRACE(refused);
    error.clear();
    EXPECT_EQ(port::LoadSingleByteCodePage(refused, &error), nullptr);
    EXPECT_NE(error.find(refused), std::string::npos) << error;
  }
}
#endif
