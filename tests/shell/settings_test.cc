// The remembered file name and the two layout values.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "fwjob/progress.h"
#include "shell/dialog_template.h"
#include "shell/firmware_file.h"
#include "shell/pelirow_settings.h"

namespace shell_test {
namespace {

using namespace shell;
using Value = testing_support::MemorySettings::Value;

class DialogSettingsTest : public DialogTest {
 protected:
  DialogSettingsTest() { Plug({"hid"}); }

  // Looks straight into the store in memory. A value that was never saved is nullopt, which
  // differs from a saved empty string.
  std::optional<Value> Stored(const char* name) const {
    return settings_.Get(kSettingsKeyPath, name);
  }
  // The two layout values are expected to be 1 at each save, whatever the file name is.
  void ExpectSaved(const std::string& file_name) {
    EXPECT_EQ(Stored(kFileNameValue), Value(file_name));
    EXPECT_EQ(Stored(kLayoutValue), Value(uint32_t{1}));
    EXPECT_EQ(Stored(kDeviceSettingValue), Value(uint32_t{1}));
  }
  // Whatever became of the stored name, the device must be open and a download possible: a
  // settings problem may not stop the dialog.
  void ExpectWorking() {
    EXPECT_TRUE(Dialog().DeviceOpen());
    EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD));
    EXPECT_NE(view_.Text(IDC_STATUS), kInitFailureText);
  }
};

TEST_F(DialogSettingsTest, OkAndTheWindowsEndBothSaveTheFileLine) {
  Open();
  // openAnswer is not set yet, so the question counts as cancelled. The filter is still recorded,
  // which shows that the question was asked.
  Dialog().OnBnClickedBrowse();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "") << "cancelled";
  EXPECT_EQ(view_.askedFilters, std::vector<std::string>{"Firmware File(*.bin)|*.bin"});

  view_.openAnswer = "/fw/first.bin";
  Dialog().OnCommand(IDC_BROWSE);
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "/fw/first.bin");
  // One repaint after two questions: the cancelled one caused none.
  EXPECT_EQ(view_.invalidations, 1);
  Dialog().OnCommand(IDOK);
  EXPECT_EQ(view_.endResult, IDOK);
  ExpectSaved("/fw/first.bin");

  // The fake's EndDialog only notes the result, so the dialog lives on after OK. A second choice
  // followed by Close shows that closing saves again, over the name that OK has stored.
  view_.openAnswer = "/fw/second.bin";
  Dialog().OnBnClickedBrowse();
  Close();
  ExpectSaved("/fw/second.bin");
}

TEST_F(DialogSettingsTest, AnEmptyFileLineIsSavedAsAnEmptyString) {
  Open();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "");
  Close();
  ExpectSaved("");
}

TEST_F(DialogSettingsTest, TheSavedNameComesBackEvenWhenItsFileHasGone) {
  UseQuietWorkers();
  const std::string path = Write("a.bin", Image(1024));
  Open();
  // No file was chosen: the download finds a.bin by itself and puts its path in the file line,
  // which is the name saved at Close.
  Dialog().OnBnClickedDownload();
  FinishJob();
  // The quiet workers leave the job running, so the test ends it before it closes the dialog.
  Dialog().OnFwProgress(fwjob::PROG_DOWNLOAD_OK, 0);
  Close();
  std::filesystem::remove(Folder() / "a.bin");

  Open();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), path);
  // The remembered name is not trusted blindly: with the file gone the download searches the
  // folder, finds nothing, says so in a box and clears the line.
  Dialog().OnBnClickedDownload();
  EXPECT_EQ(view_.BoxTexts(), std::vector<std::string>{kNoBinFileText}) << "searched again";
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "");
}

TEST_F(DialogSettingsTest, AStoredNameIsShownOnlyWhenItIsReadableText) {
  // The limit lies between 1023 characters, which are shown, and 1024, which are treated as no
  // name rather than cut short.
  const std::string longest(1023, 'n');
  const struct {
    const char* name;
    std::optional<Value> stored;
    bool open_fails;
    std::string shown;
  } cases[] = {
      {"text", Value("C:\\fw\\a.bin"), false, "C:\\fw\\a.bin"},
      {"missing", std::nullopt, false, ""},
      {"a number", Value(uint32_t{7}), false, ""},
      {"longest that fits", Value(longest), false, longest},
      {"one too long", Value(longest + "n"), false, ""},
      {"an embedded NUL", Value(std::string("a\0b", 3)), false, ""},
      {"key cannot be opened", Value("a.bin"), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MemorySettings store;
    if (c.stored) store.Set(kSettingsKeyPath, kFileNameValue, *c.stored);
    store.SetOpenFails(c.open_fails);
    port::InstallSettings(&store);
    // A text that no case expects, so an empty line afterwards proves that the dialog cleared it.
    view_.SetControlText(IDC_FILE_NAME, "FileName");
    Open();
    EXPECT_EQ(view_.Text(IDC_FILE_NAME), c.shown);
    ExpectWorking();
    Close();
    // Comes after Close, which still saves to the case's store, and before that store goes out of
    // scope, so the installed pointer does not dangle.
    port::InstallSettings(&settings_);
  }
}

TEST_F(DialogSettingsTest, TheSystemStoreKeepsTheNameAndToleratesABadFile) {
  testing_support::TempDir config;
  testing_support::ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
  // A null pointer selects the system's own store. The environment variable set just above keeps
  // its files inside the temporary folder.
  port::InstallSettings(nullptr);

  Open();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "") << "no settings yet";
  ExpectWorking();
  view_.openAnswer = "/fw/a.bin";
  Dialog().OnBnClickedBrowse();
  Close();
  Open();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "/fw/a.bin");
  Close();

  // Whatever the key's files are, garbage is read as no value.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(config.path())) {
    if (entry.is_regular_file()) testing_support::WriteFileBytes(entry.path(), {0x01, ' ', 'x'});
  }
  Open();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "");
  ExpectWorking();
  Close();

  // A settings folder that cannot be made: nothing loaded, nothing saved, nothing shown.
  const std::filesystem::path blocked = config.path() / "blocked";
  // An ordinary file with the name of the settings folder: no folder can be created at or below
  // it, so both loading and saving fail.
  testing_support::WriteFileBytes(blocked, {});
  testing_support::ScopedEnv blocked_home("XDG_CONFIG_HOME", blocked.string());
  Open();
  EXPECT_EQ(view_.Text(IDC_FILE_NAME), "");
  ExpectWorking();
  Close();
  // Covers the whole test: neither the garbage nor the failed save at Close has raised a box.
  EXPECT_TRUE(view_.BoxTexts().empty());
}

}  // namespace
}  // namespace shell_test
