#include "win32_fixture.h"

#include <fstream>

#include "platform/win32/ansi_text.h"

namespace shell_win32_test {

using shell_win32::Win32DialogView;

namespace {

// A 24-bit bottom-up BMP of the picture.
void SaveBmp(const Picture& picture, const std::filesystem::path& file) {
  const uint32_t stride = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
  const uint32_t image = stride * static_cast<uint32_t>(picture.height);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + image;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = picture.width;
  info.biHeight = picture.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biSizeImage = image;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  std::vector<char> row(stride, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const shell::Rgb pixel = picture.At({x, y});
      row[static_cast<size_t>(x) * 3] = static_cast<char>(pixel.b);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(pixel.g);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(pixel.r);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  EXPECT_TRUE(out.good()) << file.string();
}

}  // namespace

Win32DialogTest::Win32DialogTest() {
  Win32DialogView::AnswerMessageBoxesWith(
      [this](std::string_view text, std::string_view caption, uint32_t type) {
        boxes_.push_back({std::string(caption), std::string(text), type});
        if (answers_.empty()) return port::kIdOk;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
      });
}

Win32DialogTest::~Win32DialogTest() {
  if (hotPlug_) hotPlug_->Watch(nullptr);
  if (view_) view_->Close();
  view_.reset();
  dialog_.reset();
  hotPlug_.reset();
  Win32DialogView::AnswerMessageBoxesWith(nullptr);
  // A quit or a timer message left behind would reach the next test's window.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

void Win32DialogTest::SetUp() {
  const HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr)
    FAIL() << "no window can be made: run under a display (scripts/win-test.sh)";
  DestroyWindow(probe);
}

void Win32DialogTest::Plug(const std::vector<std::string>& devices) {
  ASSERT_NO_FATAL_FAILURE(StartSession(devices));
  hotPlug_ = std::make_unique<shell_win32::EmulatedHotPlug>(Session());
}

Win32DialogView& Win32DialogTest::Open() {
  dialog_ = std::make_unique<CPelirowDlg>();
  view_ = std::make_unique<Win32DialogView>();
  EXPECT_TRUE(view_->Open(*dialog_)) << "error " << GetLastError();
  if (hotPlug_) hotPlug_->Watch(view_.get());
  ShowWindow(view_->Handle(), SW_SHOW);
  UpdateWindow(view_->Handle());
  view_->PumpMessages();
  return *view_;
}

bool Win32DialogTest::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  while (!done()) {
    if (GetTickCount64() - start > static_cast<ULONGLONG>(timeout_ms)) return false;
    view_->PumpMessages();
    Sleep(1);
  }
  return true;
}

bool Win32DialogTest::WaitForVerdict() {
  return WaitUntil([this] { return !Text(shell::IDC_VERDICT).empty() && !Dialog().Busy(); });
}

void Win32DialogTest::Click(int id) {
  // As a click does: the button tells its dialog, on the window's thread.
  SendMessageW(GetDlgItem(view_->Handle(), id), BM_CLICK, 0, 0);
}

Picture Win32DialogTest::Capture(const char* name) {
  const HWND window = view_->Handle();
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  view_->PumpMessages();
  RECT frame;
  GetWindowRect(window, &frame);
  Picture picture;
  picture.width = frame.right - frame.left;
  picture.height = frame.bottom - frame.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HDC source = GetWindowDC(window);
  const HDC memory = CreateCompatibleDC(source);
  const HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_TRUE(BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY));
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < picture.width * picture.height; ++i) {
    const uint32_t bgr = pixels[i];
    picture.pixels.push_back({static_cast<uint8_t>(bgr >> 16), static_cast<uint8_t>(bgr >> 8),
                              static_cast<uint8_t>(bgr)});
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);

  const std::filesystem::path dir(PELIROW_TEST_OUTPUT_DIR);
  std::filesystem::create_directories(dir);
  SaveBmp(picture, dir / (std::string(name) + ".bmp"));
  return picture;
}

RECT Win32DialogTest::ControlRect(int id) const {
  RECT control;
  RECT frame;
  GetWindowRect(GetDlgItem(view_->Handle(), id), &control);
  GetWindowRect(view_->Handle(), &frame);
  OffsetRect(&control, -frame.left, -frame.top);
  return control;
}

std::string Win32DialogTest::Text(int id) const {
  wchar_t text[1024] = {};
  GetWindowTextW(GetDlgItem(view_->Handle(), id), text, 1024);
  return port::win32::ToAnsi(text);
}

bool Win32DialogTest::Enabled(int id) const {
  return IsWindowEnabled(GetDlgItem(view_->Handle(), id)) != FALSE;
}

}  // namespace shell_win32_test
