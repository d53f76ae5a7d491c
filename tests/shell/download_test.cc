// The Download and Upload buttons: the folder search, the job, and a start that refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "fwjob/progress.h"
#include "shell/dialog_template.h"
#include "shell/firmware_file.h"

namespace shell_test {
namespace {

using namespace shell;

// Presses Download and Upload on a dialog over emulated devices, then checks the view's texts and
// buttons, the saved file or the devices' EEPROM. The constructor plugs in one device, so a test
// that wants others calls Plug again before Open. A press starts a worker whose notifications are
// shown only when FinishJob has waited for it and pumped the view; checks made before that see the
// job as just started. ExpectReady holds the common end state, including write protection, which
// it reads from device 0 only.
class DialogDownloadTest : public DialogTest {
 protected:
  DialogDownloadTest() { Plug({"hid"}); }

  // The dialog as it waits for the operator.
  void ExpectReady(const std::string& status) {
    EXPECT_FALSE(Dialog().Busy());
    EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD));
    EXPECT_TRUE(view_.Enabled(IDC_UPLOAD));
    EXPECT_EQ(view_.Text(IDC_STATUS), status);
    EXPECT_EQ(WriteProtectBit(), 0x80u);
  }
};

TEST_F(DialogDownloadTest, TheFolderFileIsWrittenValidatedAndProtectedAgain) {
  const std::vector<uint8_t> image = Image(4096);
  const std::string path = Write("a.bin", image);
  Open();

  Dialog().OnCommand(IDC_DOWNLOAD);
  // Nothing has been pumped yet, so this text comes from the press itself and not from the worker.
  EXPECT_EQ(view_.Text(IDC_STATUS), "Erase all EEPROM content, please wait ...");
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), path);
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(view_.Enabled(IDC_UPLOAD));
  FinishJob();

  EXPECT_TRUE(view_.BoxTexts().empty());
  ExpectReady("Firmware Download/Validate Success.");
  EXPECT_EQ(view_.Text(IDC_VERDICT), "PASS");
  EXPECT_EQ(view_.Text(IDC_BYTES), "4096 bytes");
  EXPECT_NE(view_.Text(IDC_TIME), "0 secs");
  // Range and position both end at the image size, 4096, so the bar is exactly full.
  EXPECT_EQ(view_.screen().rangeUpper, 4096);
  EXPECT_EQ(view_.screen().pos, 4096);
}

// One press writes every attached device; the verdict box passes only when all did, and the
// status line names a device that did not.
TEST_F(DialogDownloadTest, AGangPassesOnlyWhenEveryDeviceDid) {
  const std::vector<uint8_t> image = Image(4096);
  Write("a.bin", image);
  const struct {
    std::vector<std::string> devices;
    const char* status;
    const char* verdict;
  } cases[] = {
      {{"hid", "hid"}, "Firmware Download/Validate Success.", "PASS"},
      // The slower timing keeps the stuck part's 3000 ms of retries to a few thousand transfers.
      {{"hid", "hid,eeprom-stuck,timing=usb-fs", "hid"},
       "EEPROM Access Failure. NG: device 1.",
       "NG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Replaces the constructor's single device; the library must be closed for this, hence the
    // Close at the end of each pass.
    Plug(c.devices);
    Open();
    Dialog().OnCommand(IDC_DOWNLOAD);
    FinishJob();
    EXPECT_EQ(view_.Text(IDC_STATUS), c.status);
    EXPECT_EQ(view_.Text(IDC_VERDICT), c.verdict);
    for (size_t i = 0; i < c.devices.size(); ++i) {
      // Each chip is read by its index, since one device's failure must not leave any of them
      // unprotected.
      EXPECT_EQ(Chip(i).RegRead(0x80, 1) & 0x80, 0x80u) << "device " << i << " protected again";
      const bool stuck = c.devices[i].find("stuck") != std::string::npos;
      const auto eeprom = Chip(i).eeprom().memory();
      // Compares the 4092 bytes after the four checksum bytes. In the second case devices 0 and 2
      // must hold the whole image although the gang's verdict is NG, and device 1 must differ.
      EXPECT_EQ(std::equal(image.begin() + 4, image.end(), eeprom.begin() + 4), !stuck)
          << "device " << i;
    }
    Close();
  }
}

TEST_F(DialogDownloadTest, FolderSearchFindsExactlyOneBinEntry) {
  // A quiet worker posts no verdict, so Busy() still tells after FinishJob whether the press
  // started a job.
  UseQuietWorkers();
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::vector<std::string> boxes;  // what the operator is shown
    std::string file_line;           // a name in the folder, or empty
    bool started;
  };
  const std::vector<Case> cases = {
      {"nothing", {"fw.txt", "bin"}, {}, {kNoBinFileText}, "", false},
      {"one", {"a.bin", "notes.txt"}, {}, {}, "a.bin", true},
      {"upper case", {"A.BIN"}, {}, {}, "A.BIN", true},
      {"two", {"a.bin", "b.bin"}, {}, {kManyBinFilesText}, "", false},
      {"a file and a folder", {"a.bin"}, {"x.bin"}, {kManyBinFilesText}, "", false},
      // The folder is the one entry; the start cannot open it and refuses.
      {"a folder",
       {},
       {"x.bin"},
       {"File 0 open Error! (Is a directory)",
        "File Doesn't Exist or Open File Error! (Is a directory)"},
       "x.bin",
       false},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog stays open across the cases, so the folder is emptied by hand; entries may be
    // folders, which remove_all also takes.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
      std::filesystem::remove_all(entry.path());
    for (const std::string& file : c.files)
      Write(file, Image(1024));
    for (const std::string& dir : c.dirs)
      std::filesystem::create_directory(Folder() / dir);
    // A leftover name, so that an empty file line afterwards shows that the press cleared it.
    view_.SetControlText(IDC_FILE_NAME, "remembered.bin");
    view_.window().Clear();
    // Taken anew for each case, because a job started by an earlier case may have changed the
    // status that a refusal has to leave alone.
    const std::string before = view_.Text(IDC_STATUS);

    Dialog().OnBnClickedDownload();
    FinishJob();
    EXPECT_EQ(view_.BoxTexts(), c.boxes);
    EXPECT_EQ(view_.Text(IDC_FILE_NAME), c.file_line.empty() ? "" : InFolder(c.file_line));
    EXPECT_EQ(Dialog().Busy(), c.started);
    if (c.started) {
      // Plays the missing verdict by hand; without it the dialog would still be busy when the next
      // case presses.
      Dialog().OnFwProgress(fwjob::PROG_DOWNLOAD_OK, 0);
    } else {
      ExpectReady(before);
    }
  }
}

TEST_F(DialogDownloadTest, ARefusedStartLeavesTheDialogReady) {
  // The image's stored checksum has its lowest bit flipped, so it cannot match the content.
  Write("bad.bin", Image(1024, false));
  Open();
  const std::string ready = view_.Text(IDC_STATUS);
  view_.window().QueueAnswer(port::kIdCancel);

  Dialog().OnBnClickedDownload();
  EXPECT_EQ(view_.BoxTexts(), std::vector<std::string>{"File 0 CRC Checksum Error! Continue?"});
  ExpectReady(ready);
  // Cancel ends the start before a worker exists, so there is no job to wait for.
  EXPECT_EQ(fwjob::g_fwJobState.worker.Get(), nullptr);

  // And the next press is taken as the first was.
  view_.window().QueueAnswer(port::kIdOk);
  Dialog().OnBnClickedDownload();
  // Answering OK passes the question but meets a second refusal. Boxes from the first press are
  // still listed, so only the last one is compared.
  EXPECT_EQ(view_.BoxTexts().back(), "File CRC Checksum Error!");
  ExpectReady(ready);
}

TEST_F(DialogDownloadTest, UploadSavesTheBootMemoryWhereTheOperatorChose) {
  Open();
  Dialog().OnBnClickedUpload();
  EXPECT_EQ(view_.askedFilters, std::vector<std::string>{"Firmware File(*.bin)|*.bin"});
  EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD)) << "cancelled: nothing happens";

  // Given without an extension, so that the size check below also shows that none was added.
  view_.saveAnswer = (Folder() / "dump").string();
  Dialog().OnBnClickedUpload();
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(Dialog().Busy()) << "an upload is no download";
  FinishJob();
  EXPECT_EQ(view_.Text(IDC_STATUS), "Firmware Upload Success.");
  EXPECT_EQ(view_.Text(IDC_VERDICT), "PASS");
  EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(testing_support::ReadFileBytes(Folder() / "dump").size(), 0x4000u)
      << "the name as typed, without an extension";
}

TEST_F(DialogDownloadTest, WithoutADeviceTheButtonsRefuseAtOnce) {
  Unplug();
  // The empty list gives a session without devices, so the dialog opens but finds nothing.
  Plug({});
  Write("a.bin", Image(1024));
  Open();
  EXPECT_EQ(view_.Text(IDC_STATUS), "USB Device Initialize Failure!!!");
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));

  // The handlers are called directly, past the disabled buttons, so their own checks have to
  // refuse. The boxes below follow this order: upload first, then download.
  Dialog().OnBnClickedUpload();
  Dialog().OnBnClickedDownload();
  EXPECT_EQ(view_.BoxTexts(),
            (std::vector<std::string>{"USB Device Not Found!!!", "No USB Device Found!"}));
  // Upload refuses before it asks for a file name.
  EXPECT_TRUE(view_.askedFilters.empty());
  EXPECT_FALSE(Dialog().Busy());
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(view_.Text(IDC_STATUS), "USB Device Initialize Failure!!!");
}

}  // namespace
}  // namespace shell_test
