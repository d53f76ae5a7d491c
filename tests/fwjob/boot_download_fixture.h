// Boot downloads run on emulated bridges: images with their checksum, the job state a start
// operation would leave, the worker run on the test thread, and the memories to look at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emulated_bridges.h"
#include "fwjob/crc32.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/workers.h"
#include "job_bytes.h"
#include "support/recording_window.h"

namespace fwjob_test {

using testing_support::PostedMessage;
using Posts = std::vector<PostedMessage>;

inline PostedMessage Post(uint16_t code, intptr_t value) {
  return {fwjob::WM_FW_PROGRESS, code, value};
}

// A firmware file: data from seed, the CRC-32 of bytes 4 on in bytes 0 to 3.
inline Bytes FirmwareImage(size_t size, uint8_t seed) {
  Bytes image(size);
  for (size_t i = 4; i < size; ++i)
    image[i] = static_cast<uint8_t>(seed + i * 11 + (i >> 7));
  Stamp(image);
  return image;
}

inline bool HasCode(const Posts& posts, uint16_t code) {
  return std::any_of(posts.begin(), posts.end(), [&](const PostedMessage& m) {
    return m.msg == fwjob::WM_FW_PROGRESS && m.wparam == code;
  });
}

class BootDownloadTest : public EmulatedBridgesTest {
 protected:
  BootDownloadTest() {
    fwjob::ResetFwJobStateForTest();
    fwjob::g_fwJobState.notifyWnd = &window;
    fwjob::progressEnabled = true;
  }
  ~BootDownloadTest() override {
    fwjob::ResetFwJobStateForTest();
    fwjob::progressEnabled = true;
  }

  // What a start operation leaves for the worker: the image, its size, layout and setting.
  static void Load(const Bytes& image, uint8_t layout, uint8_t setting) {
    fwjob::FwJobState& s = fwjob::g_fwJobState;
    s.image.fill(0);
    std::copy(image.begin(), image.end(), s.image.begin());
    s.imageSize = static_cast<int32_t>(image.size());
    s.layout = layout;
    s.deviceSetting = setting;
    s.g_device = 1;
  }

  // Runs the worker on this thread as its thread would, with a handle in `worker` that the
  // worker must clear; returns its posts.
  Posts Run(fwjob::FwWorkerFn worker) {
    window.Clear();
    fwjob::g_fwJobState.worker.Set(port::StartThread([] { return 0u; }));
    worker();
    EXPECT_FALSE(fwjob::g_fwJobState.worker) << "the worker left its handle behind";
    return window.Messages();
  }

  std::span<uint8_t> Eeprom(size_t index = 0) { return Chip(index).eeprom().memory(); }
  std::span<uint8_t> Flash(size_t index = 0) { return Chip(index).flash().memory(); }

  testing_support::RecordingWindow window;
};

}  // namespace fwjob_test
