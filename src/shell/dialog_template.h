// Dialog template 102 as data: the main dialog's frame and controls in dialog units, for a view
// to lay out with its font's metrics.
#pragma once

#include <span>
#include <string_view>

namespace shell {

inline constexpr int IDD_PELIROW_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;  // the application icon

// Control ids.
inline constexpr int IDOK = 1;  // the hidden "Close" button
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_FILE_NAME = 1002;
inline constexpr int IDC_FILE_LABEL = 1003;
inline constexpr int IDC_PROGRESS = 1004;
inline constexpr int IDC_STATUS = 1005;
inline constexpr int IDC_DOWNLOAD = 1018;
inline constexpr int IDC_BROWSE = 1019;
inline constexpr int IDC_UPLOAD = 1020;
inline constexpr int IDC_TIME = 1021;
inline constexpr int IDC_BYTES = 1022;
inline constexpr int IDC_VERDICT = 1026;
inline constexpr int IDC_VERSION = 1027;

enum class ControlKind { kPushButton, kDefPushButton, kStatic, kGroupBox, kProgressBar };
enum class TextAlign { kLeft, kCenter };
// kSunkenEdge: a static edge around the control; kSunkenFrame: a sunken frame drawn around it;
// kSunken: a sunken border of the control itself; kBorder: a thin line.
enum class ControlFrame { kNone, kSunkenEdge, kSunkenFrame, kSunken, kBorder };

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::string_view text;
  int x, y, cx, cy;  // dialog units
  TextAlign align = TextAlign::kLeft;
  ControlFrame frame = ControlFrame::kNone;
  bool hidden = false;
};

struct DialogTemplate {
  int id;
  int cx, cy;  // dialog units
  std::string_view fontFace;
  int fontPoints;
  std::string_view caption;
  // Modal frame with caption and system menu, shown in the task bar.
  bool systemMenu;
  bool appWindow;
  std::span<const ControlTemplate> controls;
};

const DialogTemplate& PelirowDialogTemplate();

// The control with that id (IDC_STATIC is not unique); null when there is none.
const ControlTemplate* FindControl(int id);

}  // namespace shell
