// The common open and save dialogs of the Browse and Upload buttons.
#pragma once

#include "shell/win32/windows_api.h"
// after windows.h
#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/window.h"
#include "shell/dialog_view.h"

namespace shell_win32 {

// The filter as the common dialogs take it: description, NUL, pattern, NUL, NUL.
std::wstring FilterString(const shell::FileFilter& filter);

// An existing file (open) or a file to create as typed, an existing one confirmed (save); the
// current directory is left as it was. nullopt when cancelled, or when the path has no form in
// the program's code page, which a box over owner says.
std::optional<std::string> AskFile(HWND owner, port::Window& boxes, const shell::FileFilter& filter,
                                   bool save);

// Tests: runs instead of GetOpenFileNameW / GetSaveFileNameW and returns what they would. Null
// restores the system's dialogs.
using FileDialogRunner = std::function<BOOL(OPENFILENAMEW& request, bool save)>;
void RunFileDialogsWith(FileDialogRunner runner);

}  // namespace shell_win32
