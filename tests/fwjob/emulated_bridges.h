// Emulated bridges opened through the device library, as a job finds them, and everything put
// back after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/ovvidhidcls.h"
#include "emu/emulated_device.h"
#include "platform/emulated/emulation_session.h"

namespace fwjob_test {

class EmulatedBridgesTest : public ::testing::Test {
 protected:
  EmulatedBridgesTest() { devlib::ResetLibraryStateForTest(); }
  ~EmulatedBridgesTest() override { Detach(); }

  // One bridge per `--emulate` string, opened as devices 0, 1, ... Bridges attached before are
  // detached first, so a test may attach again.
  void Attach(const std::vector<std::string>& device_strings) {
    Detach();
    std::string error;
    session_ = port::EmulationSession::Start(device_strings, &error);
    ASSERT_NE(session_, nullptr) << error;
    ASSERT_EQ(devlib::ovVidHidCls_Init(), 1);
    ASSERT_EQ(devlib::ovVidHidCls_GetDevCount(), static_cast<int>(device_strings.size()));
  }

  // Clears every device's write-protect bit (register 0x80 bit 7), as the dialog does before a
  // download; with it set the EEPROM acknowledges writes and stores nothing.
  void ReleaseWriteProtect() {
    for (int i = 0; i < devlib::ovVidHidCls_GetDevCount(); ++i) {
      uint32_t gpio = 0;
      ASSERT_GE(devlib::ovVidHidCls_Dev_RegRead(i, 0x80, 1, &gpio), 0);
      gpio &= ~0x80u;
      ASSERT_GE(devlib::ovVidHidCls_Dev_RegWrite(i, 0x80, 1, &gpio), 0);
    }
  }

  void Detach() {
    devlib::ovVidHidCls_UnInit();
    devlib::ResetLibraryStateForTest();
    if (session_) session_->Finish(nullptr);
    session_.reset();
  }

  emu::Chip& Chip(size_t index = 0) { return session_->devices()[index]->chip(); }
  uint64_t Transfers(size_t index = 0) { return session_->devices()[index]->TransferCount(); }
  port::VirtualClock& Clock() { return *session_->clock(); }

 private:
  std::unique_ptr<port::EmulationSession> session_;
};

}  // namespace fwjob_test
