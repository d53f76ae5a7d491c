/*
 * Holds the main dialog's layout as constant tables and hands out references into them. The dialog
 * entry refers to the control rows through a span instead of copying them, so a view laying out
 * the dialog and a caller looking up one control read the same data.
 */
#include "shell/dialog_template.h"

#include <algorithm>
#include <array>

namespace shell {
namespace {

constexpr auto L = TextAlign::kLeft;
constexpr auto C = TextAlign::kCenter;

// Rows that stop early take ControlTemplate's defaults: left-aligned, no frame, visible. The array
// size must match the rows, since a larger one would add empty entries with id 0.
constexpr std::array<ControlTemplate, 13> kControls{{
    {IDOK, ControlKind::kPushButton, "Close", 106, 4, 62, 18, L, ControlFrame::kNone, true},
    {IDC_FILE_NAME, ControlKind::kStatic, "FileName", 7, 52, 251, 14, L, ControlFrame::kSunkenEdge},
    {IDC_FILE_LABEL, ControlKind::kStatic, "Firmware File Name:", 7, 38, 92, 11, L},
    {IDC_STATIC, ControlKind::kGroupBox, "Status", 7, 1, 251, 35, L},
    {IDC_PROGRESS, ControlKind::kProgressBar, "Progress1", 9, 22, 247, 10, L,
     ControlFrame::kBorder},
    {IDC_STATUS, ControlKind::kStatic, "Status Message", 13, 10, 177, 9, L},
    {IDC_DOWNLOAD, ControlKind::kDefPushButton, "Download", 182, 72, 63, 29, L},
    {IDC_TIME, ControlKind::kStatic, "0 secs", 204, 40, 50, 8, C},
    {IDC_BYTES, ControlKind::kStatic, "0 bytes", 115, 40, 50, 8, C},
    {IDC_VERDICT, ControlKind::kStatic, "", 25, 70, 71, 31, C, ControlFrame::kSunkenFrame},
    {IDC_VERSION, ControlKind::kStatic, "Ver. 2.3.0.0", 198, 7, 58, 13, C, ControlFrame::kSunken},
    {IDC_BROWSE, ControlKind::kPushButton, "Browse", 92, 73, 60, 25, L, ControlFrame::kNone, true},
    {IDC_UPLOAD, ControlKind::kDefPushButton, "Upload", 106, 72, 62, 29, L, ControlFrame::kNone,
     true},
}};

constexpr DialogTemplate kDialog{
    .id = IDD_PELIROW_DIALOG,
    .cx = 264,
    .cy = 105,
    .fontFace = "MS Sans Serif",
    .fontPoints = 8,
    .caption = "Orvex F/W QuillDownload Write Protect Ver.100505(4K/4K)",
    .systemMenu = true,
    .appWindow = true,
    .controls = kControls,
};

}  // namespace

const DialogTemplate& PelirowDialogTemplate() {
  return kDialog;
}

const ControlTemplate* FindControl(int id) {
  // The group box carries this id, so without the check the search would return it as if the id
  // were unique.
  if (id == IDC_STATIC) return nullptr;
  const auto it = std::find_if(kControls.begin(), kControls.end(),
                               [id](const ControlTemplate& c) { return c.id == id; });
  return it == kControls.end() ? nullptr : &*it;
}

}  // namespace shell
