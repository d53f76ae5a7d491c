#include "emu/device_string.h"

#include <gtest/gtest.h>

#include <functional>

namespace emu {
namespace {

TEST(DeviceString, DefaultsOfEachTransport) {
  struct Case {
    const char* device_string;
    Transport transport;
    uint8_t gen;
    uint16_t vid;
  };
  const Case cases[] = {
      {"hid", Transport::kHid, 1, 0x1209},       {"uvc", Transport::kUvc, 1, 0x1209},
      {"uvc-vx", Transport::kUvcVx, 2, 0x1778},  {"uvc-zekta", Transport::kUvcZekta, 3, 0x1209},
      {"vendor", Transport::kVendor, 1, 0x1209}, {"bda", Transport::kBda, 1, 0x1209},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto config = ParseDeviceString(c.device_string, &error);
    ASSERT_TRUE(config) << c.device_string << ": " << error;
    EXPECT_EQ(config->transport, c.transport) << c.device_string;
    EXPECT_EQ(config->gen, c.gen) << c.device_string;
    EXPECT_EQ(config->vid, c.vid) << c.device_string;
    EXPECT_EQ(config->pid, 0x0001) << c.device_string;
    EXPECT_EQ(config->boot, BootSource::kEeprom);
    EXPECT_EQ(config->eeprom_size, 32768u);
    EXPECT_EQ(config->flash_id, 0xEF3013u);
    EXPECT_EQ(config->version, 0x90);
    EXPECT_EQ(config->timing, TimingProfile::kFast);
    EXPECT_EQ(config->xu_forms, kAllXuForms);
    EXPECT_TRUE(config->state_dir.empty());
    EXPECT_FALSE(config->faults.unplug_after || config->faults.power_cut_after);
  }
}

TEST(DeviceString, GoodSettings) {
  using Check = std::function<bool(const DeviceConfig&)>;
  const std::pair<const char*, Check> cases[] = {
      {"hid,gen=5", [](auto& c) { return c.gen == 5; }},
      {"uvc,gen=6,legacy", [](auto& c) { return c.gen == 6 && c.legacy; }},
      {"hid,boot=flash", [](auto& c) { return c.boot == BootSource::kFlash; }},
      {"hid,eeprom=4k", [](auto& c) { return c.eeprom_size == 4096; }},
      {"hid,eeprom=64K", [](auto& c) { return c.eeprom_size == 65536; }},
      {"hid,flash=c22016", [](auto& c) { return c.flash_id == 0xC22016; }},
      {"hid,flash=ABCDEF", [](auto& c) { return c.flash_id == 0xABCDEF; }},
      {"hid,flash=MX25L5121E", [](auto& c) { return c.flash_id == 0xC22210; }},
      {"hid,flash=WinBond 20X80 - 8Mbit", [](auto& c) { return c.flash_id == 0xEF3014; }},
      {"hid,version=0xA0", [](auto& c) { return c.version == 0xA0; }},
      {"hid,version=010", [](auto& c) { return c.version == 10; }},
      {"uvc-vx,vid=0x1209,pid=4660", [](auto& c) { return c.vid == 0x1209 && c.pid == 4660; }},
      {"uvc,xu-forms=xdata,reg", [](auto& c) { return c.xu_forms == (kXuFormXdata | kXuFormReg); }},
      {"uvc,xu-forms=ex+reg,timing=usb-hs",
       [](auto& c) {
         return c.xu_forms == (kXuFormEx | kXuFormReg) && c.timing == TimingProfile::kUsbHs;
       }},
      {"hid,timing=usb-fs,realtime",
       [](auto& c) { return c.timing == TimingProfile::kUsbFs && c.realtime; }},
      {"hid,state=dev/one", [](auto& c) { return c.state_dir == "dev/one"; }},
      {"hid,unplug-after=0", [](auto& c) { return c.faults.unplug_after == 0u; }},
      {"hid,power-cut-after=0x10", [](auto& c) { return c.faults.power_cut_after == 16u; }},
      {"hid,flaky=0.25,seed=18446744073709551615",
       [](auto& c) { return c.faults.flaky == 0.25 && c.faults.seed == UINT64_MAX; }},
      {"hid,flaky=1", [](auto& c) { return c.faults.flaky == 1.0; }},
      {"hid,eeprom-stuck,corrupt-reads",
       [](auto& c) { return c.faults.eeprom_stuck && c.faults.corrupt_reads; }},
      {"hid,flash-stuck", [](auto& c) { return c.faults.flash_stuck && !c.faults.eeprom_stuck; }},
      {"hid,bus=hub-1,bus-frame=3", [](auto& c) { return c.bus == "hub-1" && c.bus_frame == 3; }},
      {"uvc,bus=a.b_c", [](auto& c) { return c.bus == "a.b_c" && c.bus_frame == 10; }},
  };
  for (const auto& [device_string, check] : cases) {
    std::string error;
    const auto config = ParseDeviceString(device_string, &error);
    ASSERT_TRUE(config) << device_string << ": " << error;
    EXPECT_TRUE(check(*config)) << device_string;
  }
}

TEST(DeviceString, BadStringsAreRefusedNamingTheSetting) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "missing transport"},
      {"usb", "unknown transport 'usb'"},
      {"HID", "unknown transport"},
      {"hid,", "empty setting"},
      {"hid,,gen=5", "empty setting"},
      {"hid,colour=red", "unknown setting 'colour'"},
      {"hid, gen=5", "unknown setting ' gen'"},
      {"hid,gen=2", "gen=2"},
      {"hid,gen=5,gen=6", "gen is given twice"},
      {"vendor,gen=5", "gen applies to hid and uvc only"},
      {"uvc-vx,legacy", "legacy applies to hid and uvc only"},
      {"hid,xu-forms=ex", "xu-forms applies to uvc only"},
      {"uvc,xu-forms=ex,foo", "unknown setting 'foo'"},
      {"uvc,xu-forms=", "xu-forms"},
      {"uvc,xu-forms=all", "'all' is not one of"},
      {"hid,gen", "gen needs a value"},
      {"hid,legacy=1", "legacy takes no value"},
      {"hid,boot=rom", "boot=rom"},
      {"hid,eeprom=128k", "eeprom=128k"},
      {"hid,eeprom=32", "eeprom=32"},
      {"hid,flash=ef301", "flash=ef301"},
      {"hid,flash=ef30133", "flash=ef30133"},
      {"hid,flash=20X", "not six hex digits"},
      {"hid,version=0x100", "version=0x100"},
      {"hid,version=-1", "version=-1"},
      {"hid,vid=0x10000", "vid=0x10000"},
      {"hid,pid=12ab", "pid=12ab"},
      {"hid,pid=0x", "pid=0x"},
      {"hid,timing=slow", "timing=slow"},
      {"hid,state=", "state needs a folder"},
      {"hid,unplug-after=-1", "unplug-after=-1"},
      {"hid,power-cut-after=1.5", "power-cut-after=1.5"},
      {"hid,seed=18446744073709551616", "seed=18446744073709551616"},
      {"hid,flaky=1.5", "flaky=1.5"},
      {"hid,flaky=-0.1", "flaky=-0.1"},
      {"hid,flaky=nan", "flaky=nan"},
      {"hid,flaky=", "flaky="},
      {"hid,bus=", "the bus name is"},
      {"hid,bus=a/b", "the bus name is"},
      {"hid,bus", "bus needs a value"},
      {"hid,bus-frame=0", "a frame carries 1 to 1000"},
      {"hid,bus-frame=1001", "a frame carries 1 to 1000"},
  };
  for (const auto& [device_string, message] : cases) {
    std::string error;
    EXPECT_FALSE(ParseDeviceString(device_string, &error)) << device_string;
    EXPECT_NE(error.find(message), std::string::npos) << device_string << " gave: " << error;
  }
}

}  // namespace
}  // namespace emu
