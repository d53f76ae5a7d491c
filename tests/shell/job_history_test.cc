// Each dialog job that touches a memory leaves one record per device in the history before its
// verdict shows; a history that cannot keep them adds a warning line to the status and leaves the
// verdict alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "history/history_location.h"
#include "shell/dialog_template.h"

namespace shell_test {
namespace {

using namespace shell;
using ::testing::HasSubstr;

class DialogHistoryTest : public DialogTest {
 protected:
  std::vector<history::JobRecord> Kept() {
    std::string warning;
    std::string error;
    const auto store = history::OpenForListing(history::LocateHistory(""), &warning, &error);
    EXPECT_NE(store, nullptr) << error;
    if (!store) return {};
    return store->List({}, &error).value_or(std::vector<history::JobRecord>{});
  }

  testing_support::ScopedEnv history_{"PELIROW_HISTORY", (Folder() / "history").string()};
};

TEST_F(DialogHistoryTest, ADownloadAndAnUploadLeaveARecordPerDevice) {
  Plug({"hid,serial=SN-1", "hid,eeprom-stuck,timing=usb-fs"});
  const std::string image = Write("a.bin", Image(4096));
  Open();
  Dialog().OnCommand(IDC_DOWNLOAD);
  FinishJob();
  ASSERT_EQ(view_.Text(IDC_VERDICT), "NG");
  EXPECT_EQ(view_.Text(IDC_STATUS), "EEPROM Access Failure. NG: device 1.");

  const std::vector<history::JobRecord> records = Kept();
  ASSERT_EQ(records.size(), 2u);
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
  EXPECT_EQ(after[0].fileSize, 0x4000u);
}

TEST_F(DialogHistoryTest, AHistoryThatCannotKeepTheRecordsAddsAWarningLine) {
  std::filesystem::create_directories(Folder() / "history");  // a folder is no store
  Plug({"hid"});
  Write("a.bin", Image(4096));
  Open();
  Dialog().OnCommand(IDC_DOWNLOAD);
  FinishJob();
  EXPECT_EQ(view_.Text(IDC_VERDICT), "PASS");
  EXPECT_THAT(view_.Text(IDC_STATUS),
              HasSubstr("Firmware Download/Validate Success.\nwarning: the job is not in the "
                        "history: "));
  EXPECT_TRUE(view_.BoxTexts().empty());
}

}  // namespace
}  // namespace shell_test
