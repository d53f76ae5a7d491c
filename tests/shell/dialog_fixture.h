// The dialog over emulated bridges, in a scratch working folder, with settings in memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "emu/emulated_device.h"
#include "fake_view.h"
#include "fwjob/crc32.h"
#include "fwjob/job_state.h"
#include "fwjob/workers.h"
#include "platform/emulated/emulation_session.h"
#include "platform/file_search.h"
#include "platform/settings.h"
#include "shell/pelirow_dlg.h"
#include "support/memory_settings.h"
#include "support/temp_dir.h"

namespace shell_test {

// A checksummed image of `size` bytes.
inline std::vector<uint8_t> Image(size_t size, bool good_checksum = true) {
  std::vector<uint8_t> image(size);
  for (size_t i = 4; i < size; ++i)
    image[i] = static_cast<uint8_t>(i * 13 + 5);
  uint32_t crc = fwjob::fwjob_Crc32(0, image.data() + 4, size - 4);
  if (!good_checksum) crc ^= 1;
  for (int i = 0; i < 4; ++i)
    image[i] = static_cast<uint8_t>(crc >> (8 * i));
  return image;
}

// Ends at once without posting, so a test can play the job's notifications itself.
inline void QuietWorker() {}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : cwd_(work_.path()), saved_workers_(fwjob::g_fwWorkers) {
    devlib::ResetLibraryStateForTest();
    fwjob::ResetFwJobStateForTest();
    port::InstallSettings(&settings_);
  }
  ~DialogTest() override {
    dialog_.reset();
    Unplug();
    fwjob::g_fwWorkers = saved_workers_;
    port::InstallSettings(nullptr);
    fwjob::ResetFwJobStateForTest();
    devlib::ResetLibraryStateForTest();
  }

  // Devices that the next device-connection open finds; none for an empty list. Only while the
  // library is closed.
  void Plug(const std::vector<std::string>& devices) {
    Unplug();
    std::string error;
    session_ = port::EmulationSession::Start(devices, &error);
    ASSERT_NE(session_, nullptr) << error;
  }
  void Unplug() {
    if (session_) session_->Finish(nullptr);
    session_.reset();
  }

  // The dialog constructed, shown and initialised.
  CPelirowDlg& Open() {
    dialog_ = std::make_unique<CPelirowDlg>();
    dialog_->AttachView(&view_);
    EXPECT_TRUE(dialog_->OnInitDialog());
    return *dialog_;
  }
  CPelirowDlg& Dialog() { return *dialog_; }
  // Destroys the window and the controller, as closing the program does.
  void Close() {
    dialog_->OnDestroy();
    dialog_.reset();
  }

  // Waits for the running job to end, then shows everything it posted.
  void FinishJob() {
    if (auto worker = fwjob::g_fwJobState.worker.Get()) {
      ASSERT_TRUE(worker->Wait(20000));
    }
    view_.Pump(*dialog_);
  }
  void UseQuietWorkers() { fwjob::g_fwWorkers.fill(&QuietWorker); }

  // A file in the working folder, and its path as the folder search gives it.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    testing_support::WriteFileBytes(work_.path() / name, bytes);
    return InFolder(name);
  }
  static std::string InFolder(const std::string& name) {
    return port::CurrentDirectory() + port::PathSeparator() + name;
  }
  const std::filesystem::path& Folder() const { return work_.path(); }

  emu::Chip& Chip(size_t index = 0) { return session_->devices()[index]->chip(); }
  uint32_t WriteProtectBit() { return Chip().RegRead(0x80, 1) & 0x80; }
  uint64_t Transfers() { return session_->devices()[0]->TransferCount(); }

  testing_support::MemorySettings settings_;
  FakeView view_;

 private:
  testing_support::TempDir work_;
  testing_support::ScopedCurrentDir cwd_;
  std::array<fwjob::FwWorkerFn, fwjob::kFwWorkerCount> saved_workers_;
  std::unique_ptr<port::EmulationSession> session_;
  std::unique_ptr<CPelirowDlg> dialog_;
};

}  // namespace shell_test
