// The library over the fake HID backend, back to its program-start state after each test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/transport/hiddev.h"
#include "platform/clock.h"
#include "platform/virtual_clock.h"
#include "support/fake_hid.h"

namespace devlib_test {

class RecordingLog final : public devlib::LogSink {
 public:
  void Write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class HidLibraryTest : public ::testing::Test {
 protected:
  HidLibraryTest() {
    devlib::ResetLibraryStateForTest();
    previous_sink_ = devlib::InstallLogSink(&log);
    port::InstallClock(&clock);
  }
  ~HidLibraryTest() override {
    devlib::ovVidHidCls_UnInit();
    devlib::hiddev_CloseAll(&devlib::g_hid_handle_set);
    devlib::ResetLibraryStateForTest();
    devlib::InstallLogSink(previous_sink_);
    port::InstallClock(nullptr);
  }

  testing_support::FakeHidBackend hid;
  RecordingLog log;
  // Waits of the library (retries, pauses) pass on it at once; a tick read costs 1 us, so a
  // loop that only polls still reaches its time-out.
  port::VirtualClock clock{0, 1};

 private:
  devlib::LogSink* previous_sink_ = nullptr;
};

}  // namespace devlib_test
