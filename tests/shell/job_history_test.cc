// Each dialog job that touches a memory leaves one record per device in the history before its
// verdict shows; a history that cannot keep them adds a warning line to the status, says so in a
// box once the verdict shows, and leaves the verdict alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "history/history_location.h"
#include "history/history_store.h"
#include "shell/dialog_template.h"

namespace shell_test {
namespace {

using namespace shell;
using ::testing::HasSubstr;

class DialogHistoryTest : public DialogTest {
 protected:
  // Reads the history back through a listing store of its own, not through the dialog. A store
  // that does not open fails the test and yields an empty list, so callers check the size before
  // they index. A listing that fails also reads as empty.
  std::vector<history::JobRecord> Kept() {
    std::string warning;
    std::string error;
    const auto store = history::OpenForListing(history::LocateHistory(""), &warning, &error);
    EXPECT_NE(store, nullptr) << error;
    if (!store) return {};
    return store->List({}, &error).value_or(std::vector<history::JobRecord>{});
  }

  // Initialised after the DialogTest base, so Folder() can be used here, and set before the test
  // body opens the dialog.
  testing_support::ScopedEnv history_{"PELIROW_HISTORY", (Folder() / "history").string()};
};

TEST_F(DialogHistoryTest, ADownloadAndAnUploadLeaveARecordPerDevice) {
  // The second device's stuck EEPROM makes the job NG as a whole while the first device passes, so
  // the two records must carry different verdicts.
  Plug({"hid,serial=SN-1", "hid,eeprom-stuck,timing=usb-fs"});
  const std::string image = Write("a.bin", Image(4096));
  Open();
  Dialog().OnCommand(IDC_DOWNLOAD);
  FinishJob();
  ASSERT_EQ(view_.Text(IDC_VERDICT), "NG");
  EXPECT_EQ(view_.Text(IDC_STATUS), "EEPROM Access Failure. NG: device 1.");

  const std::vector<history::JobRecord> records = Kept();
  ASSERT_EQ(records.size(), 2u);
  // The latest record comes first: device 1 is at index 0 and device 0 at index 1. For the same
  // reason the upload further down is found at index 0 of three records.
  const history::JobRecord& passed = records[1];
  EXPECT_EQ(passed.device, 0);
  EXPECT_EQ(passed.serial, "SN-1");
  EXPECT_EQ(passed.kind, "hid");
  EXPECT_EQ(passed.vid, 0x1209);
  EXPECT_EQ(passed.memory, "eeprom");
  EXPECT_EQ(passed.job, "download");
  EXPECT_EQ(passed.options, "pelirow-gui");
  EXPECT_EQ(passed.file, image);
  EXPECT_EQ(passed.fileSize, 4096u);
  EXPECT_EQ(passed.verdict, "PASS");
  EXPECT_EQ(records[0].device, 1);
  EXPECT_EQ(records[0].verdict, "NG");
  EXPECT_EQ(records[0].status, "EEPROM Access Failure.");

  Close();
  Plug({"hid"});
  Open();
  view_.saveAnswer = (Folder() / "dump").string();
  Dialog().OnBnClickedUpload();
  FinishJob();
  ASSERT_EQ(view_.Text(IDC_VERDICT), "PASS") << view_.Text(IDC_STATUS);
  const std::vector<history::JobRecord> after = Kept();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].job, "upload");
  EXPECT_EQ(after[0].file, *view_.saveAnswer);
  // The size is that of the uploaded dump, 0x4000 = 16384 bytes, not the 4096 bytes of the image
  // downloaded before.
  EXPECT_EQ(after[0].fileSize, 0x4000u);
}

TEST_F(DialogHistoryTest, AHistoryThatCannotKeepTheRecordsWarnsAfterTheVerdict) {
  std::filesystem::create_directories(Folder() / "history");  // a folder is no store
  Plug({"hid"});
  Write("a.bin", Image(4096));
  Open();
  std::string verdict_under_box;
  // The view runs this hook before it records the box, so it captures the verdict control as it
  // stands when the box appears. Any text but PASS would mean that the box came ahead of the
  // verdict.
  view_.onMessageBox = [this, &verdict_under_box] { verdict_under_box = view_.Text(IDC_VERDICT); };
  Dialog().OnCommand(IDC_DOWNLOAD);
  FinishJob();
  EXPECT_EQ(view_.Text(IDC_VERDICT), "PASS");
  EXPECT_THAT(view_.Text(IDC_STATUS),
              HasSubstr("Firmware Download/Validate Success.\nwarning: the job is not in the "
                        "history: "));
  // The status control shows one line: the warning also comes in a box, over the verdict.
  ASSERT_EQ(view_.BoxTexts().size(), 1u);
  EXPECT_THAT(view_.BoxTexts()[0], HasSubstr("The job is not in the history: "));
  EXPECT_EQ(verdict_under_box, "PASS");
}

TEST_F(DialogHistoryTest, AServerOutOfReachIsToldOnceAndTheRecordsStayOnTheStation) {
  const std::string url = "postgresql://127.0.0.1:1/line";
  // Overrides the folder path that the fixture's history_ member has set, so this dialog is sent
  // to a server instead of a file.
  const testing_support::ScopedEnv server{"PELIROW_HISTORY", url};
#ifdef _WIN32
  // Moves the station's own state folder into the test folder, so the fallback store starts empty
  // and the user's real history is left alone.
  const testing_support::ScopedEnv state{"LOCALAPPDATA", Folder().string()};
#else
  const testing_support::ScopedEnv state{"XDG_STATE_HOME", Folder().string()};
#endif
  Plug({"hid"});
  Write("a.bin", Image(4096));
  Open();
  // Two jobs are needed to tell the two kinds of warning apart: the status line must carry it
  // after each job, the box must appear for the first one only.
  for (int job = 0; job < 2; ++job) {
    Dialog().OnCommand(IDC_DOWNLOAD);
    FinishJob();
    ASSERT_EQ(view_.timers.count(kHistoryTimer), 1u);
    // The fake view only notes timers and does not fire them, so the test plays the expiry itself
    // once it has seen the timer armed.
    Dialog().OnTimer(kHistoryTimer);
    EXPECT_EQ(view_.Text(IDC_VERDICT), "PASS");
    EXPECT_THAT(view_.Text(IDC_STATUS),
                HasSubstr("Success.\nwarning: the history server is not reached: " + url));
  }
  ASSERT_EQ(view_.BoxTexts().size(), 1u);
  EXPECT_THAT(view_.BoxTexts()[0], HasSubstr("The history server is not reached: " + url));

  std::string warning;
  std::string error;
  const auto station =
      history::OpenForListing({history::DefaultHistoryPath(), ""}, &warning, &error);
  ASSERT_NE(station, nullptr) << error;
  // One device and two jobs make two records, kept locally although the server was not reached.
  EXPECT_EQ(station->List({}, &error).value_or(std::vector<history::JobRecord>{}).size(), 2u);
}

}  // namespace
}  // namespace shell_test
