// What one emulated device is: the settings of an `--emulate DEVICE` string, already checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace emu {

enum class Transport { kHid, kUvc, kUvcVx, kUvcZekta, kVendor, kBda };
enum class BootSource { kEeprom, kFlash };
enum class TimingProfile { kFast, kUsbFs, kUsbHs };

// Register forms a variant-0 extension unit answers (bit set).
enum XuForm : uint8_t { kXuFormEx = 0x01, kXuFormXdata = 0x02, kXuFormReg = 0x04 };
inline constexpr uint8_t kAllXuForms = kXuFormEx | kXuFormXdata | kXuFormReg;

struct FaultConfig {
  std::optional<uint64_t> unplug_after;     // transfers served before the device leaves
  std::optional<uint64_t> power_cut_after;  // the same, and the memories are saved at once
  double flaky = 0.0;                       // probability that a transfer fails
  uint64_t seed = 1;
  bool eeprom_stuck = false;   // the first stored EEPROM write never finishes its cycle
  bool flash_stuck = false;    // the first flash program, erase or status write never finishes
  bool corrupt_reads = false;  // memory reads hand back wrong data
  bool short_reads = false;    // I2C reads that report a count move one byte fewer than asked
};

struct DeviceConfig {
  Transport transport = Transport::kHid;
  uint8_t gen = 1;  // 1, 5 or 6 for hid and uvc; uvc-vx is 2, uvc-zekta 3, vendor and bda 1
  BootSource boot = BootSource::kEeprom;
  uint32_t eeprom_size = 32 * 1024;
  uint32_t flash_id = 0xEF3013;  // manufacturer << 16 | memory type << 8 | capacity code
  uint8_t version = 0x90;
  uint16_t vid = 0x1209;
  uint16_t pid = 0x0001;
  bool legacy = false;  // no extended HID report, no extended XU controls
  uint8_t xu_forms = kAllXuForms;
  TimingProfile timing = TimingProfile::kFast;
  bool realtime = false;
  std::string state_dir;  // empty: the memories last only as long as the program
  std::string serial;     // the USB serial number string; empty: none
  // Devices naming the same bus share one full-speed bus and its frames; empty: a port of its own.
  std::string bus;
  uint32_t bus_frame = 10;  // control transfers one 1 ms frame of the bus carries
  FaultConfig faults;
};

}  // namespace emu
