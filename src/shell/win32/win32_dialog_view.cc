#include "shell/win32/win32_dialog_view.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/win32/ansi_text.h"
#include "shell/device_change_bridge.h"
#include "shell/dialog_template.h"
#include "shell/win32/file_dialogs.h"

namespace shell_win32 {
namespace {

using port::win32::ToAnsi;
using port::win32::ToWide;

// Fetches the posted messages that wait in the view's queue.
constexpr UINT kWakeMessage = WM_APP;
// Hot-plug commands, clear of every control id of the template.
constexpr WORD kUnplugCommand = 0xE001;
constexpr WORD kPlugCommand = 0xE002;

Win32DialogView::MessageBoxAnswerer& Answerer() {
  static Win32DialogView::MessageBoxAnswerer answerer;
  return answerer;
}

// The character heights of the face's bitmap strikes (none for a scalable face); false when the
// system has no such face.
bool FindFace(const wchar_t* name, std::vector<int>* strikes) {
  LOGFONTW face{};
  face.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(face.lfFaceName, name, LF_FACESIZE - 1);
  struct Found {
    bool any = false;
    std::vector<int>* strikes;
  } found{false, strikes};
  const HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &face,
      [](const LOGFONTW*, const TEXTMETRICW* metric, DWORD type, LPARAM data) -> int {
        auto& found = *reinterpret_cast<Found*>(data);
        found.any = true;
        if ((type & RASTER_FONTTYPE) != 0 && found.strikes != nullptr)
          found.strikes->push_back(metric->tmHeight - metric->tmInternalLeading);
        return 1;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found.any;
}

// Whether the font is drawn well at its height: a face with outlines always is, a bitmap face only
// at a size it has a strike for; others come out scaled and coarse or (Wine) as small glyphs far
// apart.
bool DrawsWell(const LOGFONTW& font) {
  const FontHandle made(CreateFontIndirectW(&font));
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(screen, made.get());
  GLYPHMETRICS metrics;
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const bool outlined =
      GetGlyphOutlineW(screen, L'P', GGO_NATIVE, &metrics, 0, nullptr, &identity) != GDI_ERROR;
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  if (outlined) return true;
  std::vector<int> strikes;
  FindFace(font.lfFaceName, &strikes);
  return std::find(strikes.begin(), strikes.end(), -font.lfHeight) != strikes.end();
}

COLORREF ToColorRef(shell::Rgb colour) {
  return RGB(colour.r, colour.g, colour.b);
}

}  // namespace

Win32DialogView::Win32DialogView()
    : posted_([this] { return PostMessageW(window_, kWakeMessage, 0, 0) != FALSE; }) {}

Win32DialogView::~Win32DialogView() {
  Close();
}

bool Win32DialogView::Open(CPelirowDlg& dialog) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  dialog_ = &dialog;
  uiThread_ = GetCurrentThreadId();
  const HWND window =
      CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(shell::IDD_PELIROW_DIALOG),
                         nullptr, &DialogProc, reinterpret_cast<LPARAM>(this));
  if (window == nullptr) {
    dialog_ = nullptr;
    posted_.Close();
    return false;
  }
  return true;
}

void Win32DialogView::Close() {
  if (window_ != nullptr) DestroyWindow(window_);
}

INT_PTR CALLBACK Win32DialogView::DialogProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    auto* view = reinterpret_cast<Win32DialogView*>(lparam);
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    view->window_ = window;
    view->dialog_->AttachView(view);
    return view->dialog_->OnInitDialog() ? TRUE : FALSE;
  }
  auto* view = reinterpret_cast<Win32DialogView*>(GetWindowLongPtrW(window, DWLP_USER));
  if (view == nullptr) return FALSE;
  return view->OnMessage(msg, wparam, lparam);
}

INT_PTR Win32DialogView::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case kWakeMessage:
      DeliverPosted();
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wparam);
      if ((id == kUnplugCommand || id == kPlugCommand) && setPlugged_) {
        setPlugged_(id == kPlugCommand);
        return TRUE;
      }
      if (HIWORD(wparam) != BN_CLICKED || dialog_ == nullptr) return FALSE;
      return dialog_->OnCommand(static_cast<int16_t>(id)) ? TRUE : FALSE;
    }
    case WM_TIMER:
      if (dialog_ != nullptr) dialog_->OnTimer(wparam);
      return TRUE;
    case WM_DEVICECHANGE:
      // Every event type; a removal query is granted.
      if (dialog_ != nullptr) dialog_->OnDeviceChange();
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_CONTEXTMENU:
      OnContextMenu(lparam);
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(bigIcon_.get());
    case WM_DESTROY:
      OnDestroyWindow();
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32DialogView::DeliverPosted() {
  const bool nested = delivering_;
  delivering_ = true;
  posted_.DeliverAll([this](const shell::PostedMessage& m) { Deliver(m); });
  delivering_ = nested;
  if (!delivering_) ShowProgressPos();
}

void Win32DialogView::Deliver(const shell::PostedMessage& message) {
  if (dialog_ == nullptr) return;
  if (message.msg == shell::kDeviceChangeMessage) {
    dialog_->OnDeviceChange();
  } else {
    dialog_->OnWindowMessage(message.msg, message.wparam, message.lparam);
  }
}

INT_PTR Win32DialogView::OnCtlColorStatic(HDC dc, HWND control) {
  const auto it = backgrounds_.find(GetDlgCtrlID(control));
  if (it == backgrounds_.end()) return FALSE;  // the dialog's own colours
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(BrushOf(it->second));
}

HBRUSH Win32DialogView::BrushOf(shell::Rgb colour) {
  BrushHandle& brush = brushes_[ToColorRef(colour)];
  if (!brush) brush.reset(CreateSolidBrush(ToColorRef(colour)));
  return brush.get();
}

void Win32DialogView::OnContextMenu(LPARAM where) {
  if (!setPlugged_) return;
  const MenuHandle menu(CreatePopupMenu());
  if (!menu) return;
  const bool plugged = plugged_ && plugged_();
  AppendMenuW(menu.get(), plugged ? MF_STRING : MF_STRING | MF_GRAYED, kUnplugCommand,
              L"Unplug the emulated devices\tCtrl+U");
  AppendMenuW(menu.get(), plugged ? MF_STRING | MF_GRAYED : MF_STRING, kPlugCommand,
              L"Plug the emulated devices back in\tCtrl+P");
  POINT at{static_cast<int16_t>(LOWORD(where)), static_cast<int16_t>(HIWORD(where))};
  if (where == -1) {
    // From the keyboard: at the window's corner.
    at = POINT{0, 0};
    ClientToScreen(window_, &at);
  }
  TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, window_, nullptr);
}

void Win32DialogView::OnDestroyWindow() {
  for (const auto& [id, period] : timers_)
    ::KillTimer(window_, id);
  timers_.clear();
  if (dialog_ != nullptr) {
    // The controls still exist: the controller takes their texts for the settings.
    dialog_->OnDestroy();
    dialog_ = nullptr;
  }
  // From here on a post is refused, and no wake-up is sent to a window that is going away.
  posted_.Close();
  window_ = nullptr;
  texts_.clear();
  ended_ = true;
}

void Win32DialogView::OfferHotPlug(std::function<void(bool)> set_plugged,
                                   std::function<bool()> plugged) {
  setPlugged_ = std::move(set_plugged);
  plugged_ = std::move(plugged);
  accelerators_.reset();
  if (!setPlugged_) return;
  ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'U', kUnplugCommand},
                  {FCONTROL | FVIRTKEY, 'P', kPlugCommand}};
  accelerators_.reset(CreateAcceleratorTableW(keys, 2));
}

int Win32DialogView::RunModal() {
  MSG message;
  while (!ended_) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      // The quit message, or a broken queue: either way the dialog is over.
      ended_ = true;
      result_ = shell::IDCANCEL;
      break;
    }
    Dispatch(message);
  }
  return result_;
}

bool Win32DialogView::PumpMessages() {
  MSG message;
  while (!ended_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ended_ = true;
      result_ = shell::IDCANCEL;
      break;
    }
    Dispatch(message);
  }
  return !ended_;
}

void Win32DialogView::Dispatch(MSG& message) {
  if (Translate(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

bool Win32DialogView::Translate(MSG& message) {
  if (window_ == nullptr) return false;
  if (accelerators_ && TranslateAcceleratorW(window_, accelerators_.get(), &message)) return true;
  return IsDialogMessageW(window_, &message);
}

void Win32DialogView::AnswerMessageBoxesWith(MessageBoxAnswerer answerer) {
  Answerer() = std::move(answerer);
}

std::optional<uint32_t> Win32DialogView::ArmedTimer(uintptr_t id) const {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return std::nullopt;
  return it->second;
}

bool Win32DialogView::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return posted_.Push({msg, wparam, lparam});
}

int Win32DialogView::MessageBox(std::string_view text, std::string_view caption, uint32_t type) {
  // Under the box's own loop, what is posted meanwhile still reaches the dialog, in order.
  if (GetCurrentThreadId() == uiThread_ && delivering_) posted_.Rearm();
  if (Answerer()) return Answerer()(text, caption, type);
  const int answer =
      MessageBoxW(window_, ToWide(text).c_str(), ToWide(caption).c_str(), type | MB_SETFOREGROUND);
  return answer == port::kIdOk ? port::kIdOk : port::kIdCancel;
}

HWND Win32DialogView::Control(int id) const {
  return window_ == nullptr ? nullptr : GetDlgItem(window_, id);
}

std::string Win32DialogView::GetControlText(int id) const {
  // Only the view changes these controls' texts: what it set is what they show, without asking
  // the window manager five times for each progress message.
  if (const auto it = texts_.find(id); it != texts_.end()) return it->second;
  const HWND control = Control(id);
  if (control == nullptr) return {};
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), int(text.size()))));
  return ToAnsi(text);
}

void Win32DialogView::SetControlText(int id, std::string_view text) {
  const HWND control = Control(id);
  if (control == nullptr || GetControlText(id) == text) return;
  SetWindowTextW(control, ToWide(text).c_str());
  texts_[id] = std::string(text);
}

void Win32DialogView::EnableControl(int id, bool enable) {
  const HWND control = Control(id);
  if (control == nullptr) return;
  // A disabled control keeps no focus: the keyboard would reach nothing.
  if (!enable && GetFocus() == control) SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
  EnableWindow(control, enable);
}

void Win32DialogView::ShowControl(int id, bool show) {
  if (const HWND control = Control(id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void Win32DialogView::SetControlFontPixels(int id, int pixels) {
  const HWND control = Control(id);
  if (control == nullptr || pixels <= 0) return;
  LOGFONTW font{};
  const auto current = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (current == nullptr || GetObjectW(current, sizeof font, &font) == 0)
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfHeight = -pixels;
  font.lfWidth = 0;
  if (!DrawsWell(font)) {
    // MS Sans Serif's own outline form where the system has it, else the sans serif every
    // system since Windows 2000 (and Wine) has.
    const wchar_t* face =
        FindFace(L"Microsoft Sans Serif", nullptr) ? L"Microsoft Sans Serif" : L"Tahoma";
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  }
  FontHandle made(CreateFontIndirectW(&font));
  if (!made) return;
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(made.get()), TRUE);
  // The font it replaces is no longer selected anywhere.
  fonts_[id] = std::move(made);
}

void Win32DialogView::SetControlBackground(int id, std::optional<shell::Rgb> colour) {
  const auto it = backgrounds_.find(id);
  const std::optional<shell::Rgb> before =
      it == backgrounds_.end() ? std::nullopt : std::optional(it->second);
  if (before == colour) return;
  if (colour) {
    backgrounds_[id] = *colour;
  } else {
    backgrounds_.erase(id);
  }
  if (const HWND control = Control(id)) InvalidateRect(control, nullptr, TRUE);
}

void Win32DialogView::SetProgressRange(int lower, int upper) {
  SendMessageW(Control(shell::IDC_PROGRESS), PBM_SETRANGE32, static_cast<WPARAM>(lower),
               std::max(upper, lower));
}

void Win32DialogView::SetProgressPos(int pos) {
  // The bar repaints at once on every step: a batch of posted messages shows its last one only.
  progressPos_ = pos;
  if (!delivering_) ShowProgressPos();
}

void Win32DialogView::ShowProgressPos() {
  if (progressPos_)
    SendMessageW(Control(shell::IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(*progressPos_), 0);
  progressPos_.reset();
}

void Win32DialogView::SetIcon(int resource_id) {
  if (window_ == nullptr) return;
  const HINSTANCE module = GetModuleHandleW(nullptr);
  const auto load = [module, resource_id](int cx, int cy) {
    return IconHandle(
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON,
                                      GetSystemMetrics(cx), GetSystemMetrics(cy), 0)));
  };
  IconHandle big = load(SM_CXICON, SM_CYICON);
  IconHandle small = load(SM_CXSMICON, SM_CYSMICON);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  // The window now uses these; the ones they replace may go.
  bigIcon_ = std::move(big);
  smallIcon_ = std::move(small);
}

void Win32DialogView::Invalidate() {
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void Win32DialogView::SetTimer(uintptr_t id, uint32_t period_ms) {
  // Setting an armed timer restarts it.
  if (window_ != nullptr && ::SetTimer(window_, id, period_ms, nullptr) != 0)
    timers_[id] = period_ms;
}

void Win32DialogView::KillTimer(uintptr_t id) {
  if (window_ != nullptr) ::KillTimer(window_, id);
  timers_.erase(id);
}

std::optional<std::string> Win32DialogView::AskOpenFile(const shell::FileFilter& filter) {
  return AskFile(window_, *this, filter, /*save=*/false);
}

std::optional<std::string> Win32DialogView::AskSaveFile(const shell::FileFilter& filter) {
  return AskFile(window_, *this, filter, /*save=*/true);
}

void Win32DialogView::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

void Win32DialogView::PostQuitMessage() {
  ::PostQuitMessage(0);
}

}  // namespace shell_win32
