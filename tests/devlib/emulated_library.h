// The library opened on emulated bridges in this process, with the wire trace of every transfer
// after the opening kept for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/transport/hiddev.h"
#include "emu/chip.h"
#include "platform/emulated/emulation_session.h"
#include "platform/hid_trace.h"
#include "platform/ks_trace.h"
#include "platform/trace_log.h"

namespace devlib_test {

class EmulatedLibraryTest : public ::testing::Test {
 protected:
  EmulatedLibraryTest() { devlib::ResetLibraryStateForTest(); }
  ~EmulatedLibraryTest() override { Detach(); }

  // Attaches one bridge per `--emulate` string (in place of any attached before), opens the
  // library on them and forgets the trace of the opening. Untraced, transfers cost no trace text.
  void Attach(const std::vector<std::string>& device_strings, bool traced = true) {
    Detach();
    std::string error;
    session_ = port::EmulationSession::Start(device_strings, &error);
    ASSERT_NE(session_, nullptr) << error;
    if (traced) {
      auto log = std::make_shared<port::TraceLog>(trace_text_);
      trace_.emplace(log);
      ks_trace_.emplace(log);
    }
    ASSERT_EQ(devlib::ovVidHidCls_Init(), 1);
    trace_text_.str("");
  }

  void Detach() {
    devlib::ovVidHidCls_UnInit();
    devlib::hiddev_CloseAll(&devlib::g_hid_handle_set);
    trace_.reset();
    ks_trace_.reset();
    trace_text_.str("");
    if (session_) session_->Finish(nullptr);
    session_.reset();
    devlib::ResetLibraryStateForTest();
  }

  emu::Chip& Chip(size_t device = 0) { return session_->devices()[device]->chip(); }
  port::EmulationSession& session() { return *session_; }

  // The trace text since the last call.
  std::string TakeTraceText() {
    std::string text = trace_text_.str();
    trace_text_.str("");
    return text;
  }

  // The trace lines since the last call.
  std::vector<std::string> TakeTrace() {
    std::vector<std::string> lines;
    std::istringstream in(TakeTraceText());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  std::unique_ptr<port::EmulationSession> session_;
  std::ostringstream trace_text_;
  std::optional<port::ScopedHidTrace> trace_;
  std::optional<port::ScopedKsTrace> ks_trace_;
};

}  // namespace devlib_test
