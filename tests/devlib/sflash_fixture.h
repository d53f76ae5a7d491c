// The library opened on one emulated HID bridge with an SPI flash, on the session's virtual clock,
// and the SPI steps the bridge was sent, read back from the wire trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devlib/base/log.h"
#include "devlib/storage/sflash_wire.h"
#include "emu/spi_flash.h"
#include "emulated_library.h"
#include "hid_fixture.h"
#include "platform/virtual_clock.h"

namespace devlib_test {

// One SPI step as the bridge saw it: "write 03 00 12 34", "read 32", with " end" when it
// released chip select.
std::vector<std::string> SpiSteps(const std::string& trace);

class SFlashTest : public EmulatedLibraryTest {
 protected:
  SFlashTest() {
    devlib::sflash_wire::ResetSelectStateForTest();
    previous_sink_ = devlib::InstallLogSink(&log);
  }
  ~SFlashTest() override {
    Detach();
    devlib::InstallLogSink(previous_sink_);
  }

  // Attaches the bridge (in place of any attached before) and opens the library on it. With
  // traced, every transfer after the opening goes to the trace that Steps() reads.
  void Attach(const std::string& device_string = "hid,boot=flash", bool traced = false) {
    EmulatedLibraryTest::Attach({device_string}, traced);
  }

  emu::SpiFlash& flash() { return Chip().flash(); }
  port::VirtualClock& clock() { return *session().clock(); }
  uint64_t ElapsedMs() { return clock().ElapsedUs() / 1000; }
  // The status register as the part has it, busy bit included.
  uint8_t FlashStatus() { return Chip().flash().Status(Chip().timing().NowUs()); }

  // The SPI steps since the last call.
  std::vector<std::string> Steps() { return SpiSteps(TakeTraceText()); }

  RecordingLog log;

 private:
  devlib::LogSink* previous_sink_ = nullptr;
};

}  // namespace devlib_test
