// What the tests of a real dialog window share, whichever toolkit draws it: emulated bridges in a
// scratch working folder, settings in memory, and the library and job state reset around them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "fwjob/job_state.h"
#include "platform/emulated/emulation_session.h"
#include "platform/settings.h"
#include "support/memory_settings.h"
#include "support/temp_dir.h"

namespace shell_test {

class DialogEnvironment {
 protected:
  DialogEnvironment() : cwd_(work_.path()) {
    devlib::ResetLibraryStateForTest();
    fwjob::ResetFwJobStateForTest();
    port::InstallSettings(&settings_);
  }
  // After the window and the controller are gone.
  ~DialogEnvironment() {
    if (session_) session_->Finish(nullptr);
    session_.reset();
    port::InstallSettings(nullptr);
    fwjob::ResetFwJobStateForTest();
    devlib::ResetLibraryStateForTest();
  }
  DialogEnvironment(const DialogEnvironment&) = delete;
  DialogEnvironment& operator=(const DialogEnvironment&) = delete;

  // Attaches the emulated devices (none for an empty list).
  void StartSession(const std::vector<std::string>& devices) {
    std::string error;
    session_ = port::EmulationSession::Start(devices, &error);
    ASSERT_NE(session_, nullptr) << error;
  }
  port::EmulationSession& Session() { return *session_; }

  // A device state folder whose EEPROM holds firmware version major.minor (boot header page 0,
  // the version at 0x154), for the device string's state=.
  std::string StateWithVersion(uint8_t major, uint8_t minor) {
    std::vector<uint8_t> eeprom(32 * 1024, 0xFF);
    eeprom[1] = 0;
    eeprom[0x154] = major;
    eeprom[0x155] = minor;
    std::filesystem::create_directory(Folder() / "dev");
    testing_support::WriteFileBytes(Folder() / "dev" / "eeprom.bin", eeprom);
    return (Folder() / "dev").string();
  }

  // A file in the working folder.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    testing_support::WriteFileBytes(work_.path() / name, bytes);
  }
  const std::filesystem::path& Folder() const { return work_.path(); }

  testing_support::MemorySettings settings_;

 private:
  testing_support::TempDir work_;
  testing_support::ScopedCurrentDir cwd_;
  std::unique_ptr<port::EmulationSession> session_;
};

}  // namespace shell_test
