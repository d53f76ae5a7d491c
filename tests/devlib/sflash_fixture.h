// The library opened on one emulated HID bridge with an SPI flash, on the session's virtual clock,
// and the SPI steps the bridge was sent, read back from the wire trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devlib/core/library_state.h"
#include "devlib/core/log.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/storage/sflash_wire.h"
#include "devlib/transport/hiddev.h"
#include "emu/spi_flash.h"
#include "hid_fixture.h"
#include "platform/emulated/emulation_session.h"
#include "platform/hid_trace.h"
#include "platform/trace_log.h"
#include "platform/virtual_clock.h"

namespace devlib_test {

// One SPI step as the bridge saw it: "write 03 00 12 34", "read 32", with " end" when it
// released chip select.
std::vector<std::string> SpiSteps(const std::string& trace);

class SFlashTest : public ::testing::Test {
 protected:
  SFlashTest() {
    devlib::ResetLibraryStateForTest();
    devlib::sflash_wire::ResetSelectStateForTest();
    previous_sink_ = devlib::InstallLogSink(&log);
  }
  ~SFlashTest() override {
    Detach();
    devlib::InstallLogSink(previous_sink_);
  }

  // Attaches the bridge (in place of any attached before) and opens the library on it. With
  // traced, every transfer from here on goes to the trace that Steps() reads.
  void Attach(const std::string& device_string = "hid,boot=flash", bool traced = false) {
    Detach();
    std::string error;
    const std::string device_strings[] = {device_string};
    session_ = port::EmulationSession::Start(device_strings, &error);
    ASSERT_NE(session_, nullptr) << error;
    if (traced) trace_.emplace(std::make_shared<port::TraceLog>(trace_text_));
    ASSERT_EQ(devlib::ovVidHidCls_Init(), 1);
  }

  void Detach() {
    devlib::ovVidHidCls_UnInit();
    devlib::hiddev_CloseAll(&devlib::g_hid_handle_set);
    trace_.reset();
    trace_text_.str("");
    if (session_) session_->Finish(nullptr);
    session_.reset();
    devlib::ResetLibraryStateForTest();
  }

  emu::SpiFlash& flash() { return session_->devices()[0]->chip().flash(); }
  port::VirtualClock& clock() { return *session_->clock(); }
  uint64_t ElapsedMs() { return clock().ElapsedUs() / 1000; }
  // The status register as the part has it, busy bit included.
  uint8_t FlashStatus() {
    emu::Chip& chip = session_->devices()[0]->chip();
    return chip.flash().Status(chip.timing().NowUs());
  }

  // The SPI steps since the last call.
  std::vector<std::string> Steps() {
    const std::string text = trace_text_.str();
    trace_text_.str("");
    return SpiSteps(text);
  }

  RecordingLog log;

 private:
  devlib::LogSink* previous_sink_ = nullptr;
  std::unique_ptr<port::EmulationSession> session_;
  std::ostringstream trace_text_;
  std::optional<port::ScopedHidTrace> trace_;
};

}  // namespace devlib_test
