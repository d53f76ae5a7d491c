/*
 * Runs the system's open or save dialog and hands the chosen path back in the program's code page.
 * AskFile builds the request from FilterString, lets Run pick the system dialog or an installed
 * runner, and restores the current directory before it looks at the result. A cancel returns
 * nullopt silently, while a path that is empty or cannot be converted exactly is reported in a box
 * first.
 */
#include "shell/win32/file_dialogs.h"

#include <vector>

#include "platform/win32/ansi_text.h"
#include "shell/pelirow_dlg.h"

namespace shell_win32 {
namespace {

using port::win32::ToAnsiExactly;
using port::win32::ToWide;

constexpr DWORD kPathChars = 4096;

// The function-local static is built on first use and then shared by Run and RunFileDialogsWith;
// an empty runner means the system dialogs.
FileDialogRunner& Runner() {
  static FileDialogRunner runner;
  return runner;
}

BOOL Run(OPENFILENAMEW& request, bool save) {
  if (Runner()) return Runner()(request, save);
  return save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request);
}

// The dialogs may move the current directory to wherever the operator went, and the download
// searches the current directory.
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    saved_.resize(needed);
    // The first call counts the terminating NUL, the second does not: for C:\fw they return 6 and
    // 5, and 5 + 1 matches. A mismatch leaves nothing to restore.
    if (needed == 0 || GetCurrentDirectoryW(needed, saved_.data()) + 1 != needed) saved_.clear();
  }
  ~KeepCurrentDirectory() {
    if (!saved_.empty()) SetCurrentDirectoryW(saved_.data());
  }
  KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
  KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

 private:
  std::vector<wchar_t> saved_;
};

}  // namespace

std::wstring FilterString(const shell::FileFilter& filter) {
  std::wstring text = ToWide(filter.description);
  text.push_back(L'\0');
  text += ToWide(filter.pattern);
  text.push_back(L'\0');
  text.push_back(L'\0');
  return text;
}

std::optional<std::string> AskFile(HWND owner, port::Window& boxes, const shell::FileFilter& filter,
                                   bool save) {
  const std::wstring filters = FilterString(filter);
  std::vector<wchar_t> path(kPathChars, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filters.c_str();
  request.nFilterIndex = 1;
  request.lpstrFile = path.data();
  request.nMaxFile = kPathChars;
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                  (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  {
    KeepCurrentDirectory keep;
    if (!Run(request, save)) return std::nullopt;
  }
  // The wstring below reads up to the first NUL, so the last element is forced to be one.
  path.back() = L'\0';
  const std::wstring chosen(path.data());
  std::optional<std::string> narrow = ToAnsiExactly(chosen);
  if (chosen.empty() || !narrow) {
    boxes.MessageBox(
        "The chosen path has characters that the system's code page does not have; choose "
        "another.",
        kAppTitle, port::kMbOk | port::kMbIconExclamation);
    return std::nullopt;
  }
  return narrow;
}

void RunFileDialogsWith(FileDialogRunner runner) {
  Runner() = std::move(runner);
}

}  // namespace shell_win32
