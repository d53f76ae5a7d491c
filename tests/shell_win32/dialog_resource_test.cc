// The dialog resource linked into the program is template 102 as the controller knows it, control
// by control, and the window made from it lays the controls out in MS Sans Serif's dialog units.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/dialog_template.h"
#include "shell/win32/windows_api.h"
#include "win32_fixture.h"

namespace shell_win32_test {
namespace {

using namespace shell;

// Reads a DLGTEMPLATEEX as the resource compiler wrote it.
class TemplateReader {
 public:
  // Only a reference is kept, so the byte vector must outlive the reader.
  explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint16_t Word() {
    uint16_t value = 0;
    // Past the end a word reads as 0 while the position still advances. That ends the loop in
    // Text() on a truncated template. The copy avoids an unaligned access.
    if (pos_ + 2 <= bytes_.size()) std::memcpy(&value, &bytes_[pos_], 2);
    pos_ += 2;
    return value;
  }
  uint32_t Dword() {
    // The low word comes first; reading it in its own statement fixes the order of the two reads.
    const uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  uint8_t Byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  // A NUL-terminated UTF-16 string, ASCII here.
  std::string Text() {
    std::string text;
    while (const uint16_t c = Word())
      text.push_back(static_cast<char>(c));
    return text;
  }
  // A string, or 0xFFFF and an ordinal (returned as "#N").
  std::string TextOrOrdinal() {
    // The bytes are only peeked at, so an ordinary string is still read from its first character.
    if (pos_ + 2 <= bytes_.size() && bytes_[pos_] == 0xFF && bytes_[pos_ + 1] == 0xFF) {
      Word();
      return "#" + std::to_string(Word());
    }
    return Text();
  }
  // Rounds up to a multiple of four, counted from the start of the resource: 5 becomes 8, and 8
  // stays 8.
  void AlignDword() { pos_ = (pos_ + 3) & ~size_t{3}; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

struct ResourceControl {
  int id;
  std::string windowClass;
  std::string text;
  uint32_t style;
  uint32_t exStyle;
  int x, y, cx, cy;
};

std::vector<uint8_t> ResourceBytes(int id, const wchar_t* type) {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  // An empty result means the resource is missing, which the callers check for.
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
  return std::vector<uint8_t>(data, data + SizeofResource(module, found));
}

// Predefined classes are stored as ordinals, so a button arrives as "#128", while the progress bar
// is stored by name. A class that is neither counts as static.
ControlKind KindOf(const ResourceControl& control) {
  if (control.windowClass == "#128") {  // button
    // Button types are numbers in the low bits and not separate flags, so they are masked out and
    // compared as a whole.
    switch (control.style & BS_TYPEMASK) {
      case BS_DEFPUSHBUTTON:
        return ControlKind::kDefPushButton;
      case BS_GROUPBOX:
        return ControlKind::kGroupBox;
      default:
        return ControlKind::kPushButton;
    }
  }
  // Class names are case-insensitive, and the resource compiler writes them in capitals.
  if (lstrcmpiA(control.windowClass.c_str(), "msctls_progress32") == 0)
    return ControlKind::kProgressBar;
  return ControlKind::kStatic;
}

// The first match wins, so the extended edge styles take precedence over the plain border. The low
// style bits mean different things for each class, so SS_SUNKEN is tested only on a static,
// "#130".
ControlFrame FrameOf(const ResourceControl& control) {
  if (control.exStyle & WS_EX_STATICEDGE) return ControlFrame::kSunkenEdge;
  if (control.exStyle & WS_EX_CLIENTEDGE) return ControlFrame::kSunkenFrame;
  if (control.windowClass == "#130" && (control.style & SS_SUNKEN)) return ControlFrame::kSunken;
  if (control.style & WS_BORDER) return ControlFrame::kBorder;
  return ControlFrame::kNone;
}

// The template is a packed stream without field offsets, so the reads must follow its layout
// exactly; one wrong width shifts everything after it. Fields that are not compared are still read
// to move past them.
TEST(DialogResourceTest, TheLinkedTemplateIsTheControllersTemplate) {
  const std::vector<uint8_t> bytes = ResourceBytes(IDD_PELIROW_DIALOG, RT_DIALOG);
  ASSERT_FALSE(bytes.empty());
  TemplateReader in(bytes);
  ASSERT_EQ(in.Word(), 1);       // dlgVer
  ASSERT_EQ(in.Word(), 0xFFFF);  // an extended template
  in.Dword();                    // help id
  const uint32_t exStyle = in.Dword();
  const uint32_t style = in.Dword();
  const uint16_t count = in.Word();
  // The dialog's x and y are skipped.
  in.Short();
  in.Short();
  const int cx = in.Short();
  const int cy = in.Short();
  EXPECT_EQ(in.TextOrOrdinal(), "");  // no menu
  EXPECT_EQ(in.TextOrOrdinal(), "");  // the dialog class
  const std::string caption = in.Text();
  // The font fields exist only when this style is set, so it must hold before they are read.
  ASSERT_TRUE(style & DS_SETFONT);
  const int points = in.Word();
  in.Word();  // weight
  in.Byte();  // italic
  in.Byte();  // character set
  const std::string face = in.Text();

  const DialogTemplate& expected = PelirowDialogTemplate();
  EXPECT_EQ(cx, expected.cx);
  EXPECT_EQ(cy, expected.cy);
  EXPECT_EQ(caption, expected.caption);
  EXPECT_EQ(face, expected.fontFace);
  EXPECT_EQ(points, expected.fontPoints);
  EXPECT_EQ((style & WS_SYSMENU) != 0, expected.systemMenu);
  EXPECT_EQ((exStyle & WS_EX_APPWINDOW) != 0, expected.appWindow);
  EXPECT_TRUE(style & DS_MODALFRAME);
  // WS_CAPTION combines two bits, so the masked value is compared with the whole constant; a
  // nonzero test would accept a border alone.
  EXPECT_EQ(style & WS_CAPTION, static_cast<uint32_t>(WS_CAPTION));

  // The loop below reads one record per expected control, so a different count must stop the test
  // here.
  ASSERT_EQ(count, expected.controls.size());
  for (const ControlTemplate& want : expected.controls) {
    // Each control record starts on a four-byte boundary, and the strings before it can end off
    // one.
    in.AlignDword();
    ResourceControl got{};
    in.Dword();  // help id
    got.exStyle = in.Dword();
    got.style = in.Dword();
    got.x = in.Short();
    got.y = in.Short();
    got.cx = in.Short();
    got.cy = in.Short();
    // The id is 32 bits wide in an extended template; the signed cast turns 0xFFFFFFFF into -1.
    got.id = static_cast<int32_t>(in.Dword());
    got.windowClass = in.TextOrOrdinal();
    got.text = in.TextOrOrdinal();
    // This counts the bytes of creation data after the control, which are stepped over to reach
    // the next record.
    const uint16_t extra = in.Word();
    for (uint16_t i = 0; i < extra; ++i)
      in.Byte();

    SCOPED_TRACE("control " + std::to_string(want.id));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(KindOf(got), want.kind);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}),
              (std::vector<int>{want.x, want.y, want.cx, want.cy}));
    if (want.kind == ControlKind::kStatic) {
      EXPECT_EQ(got.style & SS_TYPEMASK,
                static_cast<uint32_t>(want.align == TextAlign::kCenter ? SS_CENTER : SS_LEFT));
    }
    EXPECT_EQ(FrameOf(got), want.frame);
    EXPECT_EQ((got.style & WS_VISIBLE) == 0, want.hidden);
  }
  in.AlignDword();
  // Nothing may be left after the last control, which also shows that the reads kept in step with
  // the layout.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(ResourceBytes(IDR_MAINFRAME, RT_GROUP_ICON).empty());
}

// MulDiv for the non-negative values of a template.
int Scale(int value, int numerator, int denominator) {
  // Adding half the denominator rounds halves up, and doubling both sides keeps that half whole:
  // Scale(7, 6, 4) is (84 + 4) / 8 = 11.
  return (value * numerator * 2 + denominator) / (denominator * 2);
}

TEST_F(Win32DialogTest, TheControlsSitAtTheTemplatesUnitsInMsSansSerif) {
  Plug({});
  const HWND window = Open().Handle();
  const HDC dc = GetDC(window);
  // The window's own font is selected so that the measurements match what its dialog units are
  // based on. The old font goes back before the DC is released.
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  // The dialog units of its font, worked out as Windows does.
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  SIZE alphabet;
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  EXPECT_STREQ(face, L"MS Sans Serif");
  // This is the average width of the 52 letters, rounded: an extent of 292 gives 292 / 26 = 11,
  // then (11 + 1) / 2 = 6.
  const int unitX = (alphabet.cx / 26 + 1) / 2;
  const int unitY = metrics.tmHeight;

  RECT client;
  GetClientRect(window, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  EXPECT_EQ(client.right, Scale(PelirowDialogTemplate().cx, unitX, 4));
  EXPECT_EQ(client.bottom, Scale(PelirowDialogTemplate().cy, unitY, 8));
  for (const ControlTemplate& control : PelirowDialogTemplate().controls) {
    if (control.id == IDC_STATIC) continue;
    SCOPED_TRACE("control " + std::to_string(control.id));
    // Each of x, y, cx and cy is converted on its own, as the dialog manager does.
    RECT mapped{control.x, control.y, control.cx, control.cy};
    // MapDialogRect scales left and right horizontally and top and bottom vertically, so a width
    // and height passed as right and bottom are converted as plain lengths.
    MapDialogRect(window, &mapped);
    EXPECT_EQ((std::vector<LONG>{mapped.left, mapped.top, mapped.right, mapped.bottom}),
              (std::vector<LONG>{Scale(control.x, unitX, 4), Scale(control.y, unitY, 8),
                                 Scale(control.cx, unitX, 4), Scale(control.cy, unitY, 8)}));
    RECT placed;
    GetWindowRect(GetDlgItem(window, control.id), &placed);
    // GetWindowRect answers in screen coordinates; both corners are moved into the window's client
    // area, where the template's positions apply.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ((std::vector<LONG>{placed.left, placed.top, placed.right - placed.left,
                                 placed.bottom - placed.top}),
              (std::vector<LONG>{mapped.left, mapped.top, mapped.right, mapped.bottom}));
  }
}

}  // namespace
}  // namespace shell_win32_test
