// The open and save dialogs as the system is asked for them: filter, flags, owner, no default
// extension; the current directory kept whatever the operator browsed to; and a chosen path the
// program's code page cannot name refused instead of mangled.
#include <gtest/gtest.h>

#include <cwchar>

#include "platform/win32/ansi_text.h"
#include "shell/dialog_template.h"
#include "shell/firmware_file.h"
#include "shell/win32/file_dialogs.h"
#include "win32_fixture.h"

namespace shell_win32_test {
namespace {

using namespace shell;
using shell_win32::RunFileDialogsWith;

struct Asked {
  bool save;
  HWND owner;
  std::wstring filter;
  DWORD flags;
  bool defaultExtension;
  std::wstring initialName;
};

class Win32FileDialogTest : public Win32DialogTest {
 protected:
  Win32FileDialogTest() {
    RunFileDialogsWith([this](OPENFILENAMEW& request, bool save) {
      // The filter ends at its double NUL.
      const wchar_t* end = request.lpstrFilter;
      while (end[0] != L'\0' || end[1] != L'\0')
        ++end;
      asked_.push_back({save, request.hwndOwner, std::wstring(request.lpstrFilter, end + 2),
                        request.Flags, request.lpstrDefExt != nullptr,
                        std::wstring(request.lpstrFile)});
      // The operator browses elsewhere, which moves the current directory.
      SetCurrentDirectoryW(L"C:\\");
      if (!answer_) return FALSE;
      wcsncpy(request.lpstrFile, answer_->c_str(), request.nMaxFile - 1);
      return TRUE;
    });
  }
  ~Win32FileDialogTest() override { RunFileDialogsWith(nullptr); }

  void Command(int id) { SendMessageW(View().Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

  std::vector<Asked> asked_;
  std::optional<std::wstring> answer_;
};

TEST_F(Win32FileDialogTest, UploadSavesUnderTheNameAsTypedInTheFolderKept) {
  Plug({"hid"});
  Open();
  const std::wstring target = port::win32::ToWide((Folder() / "upload").string());
  answer_ = target;
  Command(IDC_UPLOAD);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(asked_[0].save);
  EXPECT_EQ(asked_[0].owner, View().Handle());
  EXPECT_EQ(asked_[0].filter, std::wstring(L"Firmware File(*.bin)\0*.bin\0\0", 28));
  EXPECT_TRUE(asked_[0].flags & OFN_OVERWRITEPROMPT);
  EXPECT_FALSE(asked_[0].defaultExtension);
  EXPECT_EQ(asked_[0].initialName, L"");
  EXPECT_EQ(std::filesystem::current_path(), Folder());

  ASSERT_TRUE(WaitUntil([this] { return Enabled(IDC_DOWNLOAD); }));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "upload"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "upload.bin"));
}

TEST_F(Win32FileDialogTest, BrowseShowsAChosenFileAndRefusesOneTheCodePageCannotName) {
  Plug({});
  Open();
  const std::string chosen = (Folder() / "fw.bin").string();
  struct Case {
    const char* what;
    std::optional<std::wstring> answer;
    std::string shown;
    size_t boxes;
  };
  // U+4E2D has no byte in a single-byte code page; narrowed it would become '?'.
  const Case cases[] = {
      {"cancelled", std::nullopt, "", 0},
      {"chosen", port::win32::ToWide(chosen), chosen, 0},
      {"unnameable", L"C:\\fw\x4E2D.bin", chosen, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_ = c.answer;
    Command(IDC_BROWSE);
    EXPECT_FALSE(asked_.back().save);
    EXPECT_TRUE(asked_.back().flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(Text(IDC_FILE_NAME), c.shown);
    EXPECT_EQ(boxes_.size(), c.boxes);
    EXPECT_EQ(std::filesystem::current_path(), Folder());
  }
}

}  // namespace
}  // namespace shell_win32_test
