// Generation-5 flash contents for tests: a BootConfig, a DeviceConfig with a value in every
// kind of field, and a flash staged with both over a pattern.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "devlib/base/chip.h"
#include "devlib/storage/pvc2_records.h"
#include "emu/spi_flash.h"
#include "sflash_fixture.h"

namespace devlib_test {

using devlib::BootConfig;
using devlib::DeviceConfig;

inline constexpr char kGen5[] = "hid,gen=5,boot=flash";

inline BootConfig Boot(uint32_t boot_addr, uint32_t user_addr = 0, uint32_t user_size = 0) {
  BootConfig boot;
  boot.BootAddr = boot_addr;
  boot.BootSize = 0x2000;
  boot.UserCodeAddr = user_addr;
  boot.UserCodeSize = user_size;
  return boot;
}

inline void PutText(devlib::UsbStringSlot& slot, std::u16string_view text) {
  slot.bLength = static_cast<uint8_t>(2 + 2 * text.size());
  slot.bDescriptorType = 3;
  for (size_t i = 0; i < text.size(); ++i) {
    slot.Text[2 * i] = static_cast<uint8_t>(text[i]);
    slot.Text[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

inline DeviceConfig Config() {
  DeviceConfig config;
  config.Signature = 0x95670000u | kMakerVid;
  config.FwVersion = 0x0312;
  config.Vid = 0x1209;
  config.Pid = 0x3100;
  PutText(config.String0, u"Cam\u00e9ra");
  PutText(config.String1, u"Orvex");
  PutText(config.String2, u"SN-0042");
  PutText(config.String4, u"Fourth");
  config.SettingByte1 = 0x11;
  config.SettingWord3 = 0xBEEF;
  config.SettingBytes[17] = 0x77;
  std::fill(std::begin(config.Reserved), std::end(config.Reserved), 0xA5);
  config.ExtSettings[0] = 0x42;
  config.ExtSettings[29] = 0x43;
  return config;
}

// The first 128 KiB get a pattern, then the boot configuration and the block at config_at.
inline void StageFlash(emu::SpiFlash& part, const BootConfig& boot, uint32_t config_at,
                       const DeviceConfig& config) {
  std::span<uint8_t> memory = part.memory();
  for (size_t i = 0; i < 0x20000; ++i)
    memory[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  std::memcpy(memory.data(), &boot, sizeof boot);
  if (config_at + sizeof config <= memory.size())
    std::memcpy(memory.data() + config_at, &config, sizeof config);
}

}  // namespace devlib_test
