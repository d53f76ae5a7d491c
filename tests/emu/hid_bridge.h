// A HID bridge device for tests, driven through its feature reports the way the host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/emulated_device.h"
#include "platform/virtual_clock.h"
#include "support/bytes.h"

namespace emu {

using testing_support::Bytes;

class HidBridge {
 public:
  explicit HidBridge(DeviceConfig config = {}) {
    std::string error;
    device = EmulatedDevice::Create(config, &clock, &error);
    EXPECT_NE(device, nullptr) << error;
    hid = device ? device->hid() : nullptr;
  }

  // The report as the host sends it: the ID, then the report's data bytes, zero after data.
  bool Set(uint8_t id, Bytes data) {
    data.resize(id == 0x87 ? 4 : 40, 0x00);
    data.insert(data.begin(), id);
    return hid->SetFeature(data);
  }
  // A get of report 0x93: 40 reply bytes, or nothing when refused.
  Bytes Get() {
    Bytes buffer(41, 0x00);
    buffer[0] = 0x93;
    if (!hid->GetFeature(buffer)) return {};
    buffer.resize(40);
    return buffer;
  }
  // Register read with the 16-bit form.
  uint32_t Reg(uint16_t index) {
    EXPECT_TRUE(
        Set(0x87, {0x08, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), 0x01}));
    const Bytes reply = Get();
    return reply.empty() ? 0xFFFFFFFF : reply[0];
  }
  void SetReg(uint16_t index, uint8_t value) {
    EXPECT_TRUE(Set(0x87, {0x09, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(
        Set(0x93, {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), 0x01, value}));
  }

  port::VirtualClock clock;
  std::shared_ptr<EmulatedDevice> device;
  HidFrontEnd* hid = nullptr;
};

}  // namespace emu
