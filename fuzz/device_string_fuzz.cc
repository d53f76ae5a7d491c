// Any text as an `--emulate DEVICE` string (emu/device_string.h): the parser refuses it with a
// message, or accepts it with a configuration the emulator can build (the transport the string
// starts with, a generation, EEPROM size and probability that exist, settings only where their
// transport takes them), and the same configuration written out in full parses back to itself.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "emu/device_string.h"

namespace {

// Aborts instead of using assert, so a broken rule still stops a build with NDEBUG and the fuzzer
// keeps the input that caused it.
void Check(bool holds) {
  if (!holds) std::abort();
}

bool Uvc(emu::Transport transport) {
  return transport == emu::Transport::kUvc;
}

// Tests the ranges the emulator relies on, and also what Canonical needs: at least one xu_forms
// bit and a flash_id of at most six hex digits. It therefore has to run before Canonical.
void CheckConfig(std::string_view text, const emu::DeviceConfig& config) {
  using emu::Transport;
  const std::string_view name = emu::TransportName(config.transport);
  // Without a comma find gives npos and substr takes the whole text, so "hid" and "hid,legacy"
  // both compare as "hid".
  Check(text.substr(0, text.find(',')) == name);
  switch (config.transport) {
    case Transport::kHid:
    case Transport::kUvc:
      Check(config.gen == 1 || config.gen == 5 || config.gen == 6);
      break;
    case Transport::kUvcVx:
      Check(config.gen == 2);
      break;
    case Transport::kUvcZekta:
      Check(config.gen == 3);
      break;
    case Transport::kVendor:
    case Transport::kBda:
      Check(config.gen == 1);
      break;
  }
  Check(!config.legacy || config.transport == Transport::kHid || Uvc(config.transport));
  Check(config.xu_forms != 0 && (config.xu_forms & ~emu::kAllXuForms) == 0);
  // Canonical writes xu-forms only for the Uvc transports; a partial mask elsewhere would be lost
  // on the way back.
  Check(config.xu_forms == emu::kAllXuForms || Uvc(config.transport));
  const uint32_t kib = config.eeprom_size / 1024;
  // The remainder is tested too, because 4097 / 1024 is also 4.
  Check(config.eeprom_size % 1024 == 0 &&
        (kib == 4 || kib == 8 || kib == 16 || kib == 32 || kib == 64));
  Check(config.flash_id <= 0xFFFFFF);
  // NaN fails both comparisons and so aborts here; it would also never equal itself in Same.
  Check(config.faults.flaky >= 0.0 && config.faults.flaky <= 1.0);
}

std::string Hex(uint64_t value) {
  char text[24] = "0x";
  // to_chars writes no terminator, so the returned end sets the length. The prefix and at most 16
  // digits take 18 of the 24 bytes; 255 gives "0xff".
  const auto end = std::to_chars(text + 2, std::end(text), value, 16).ptr;
  return std::string(text, end);
}

// Every setting of the configuration, in the string's own words.
std::string Canonical(const emu::DeviceConfig& config) {
  using emu::Transport;
  std::string text = emu::TransportName(config.transport);
  const auto add = [&text](std::string_view setting) {
    text += ',';
    text += setting;
  };
  // For the other transports CheckConfig has pinned gen to one value, so leaving it out loses
  // nothing.
  if (config.transport == Transport::kHid || Uvc(config.transport))
    add("gen=" + std::to_string(config.gen));
  add(config.boot == emu::BootSource::kFlash ? "boot=flash" : "boot=eeprom");
  add("eeprom=" + std::to_string(config.eeprom_size / 1024) + "k");
  char jedec[8];
  std::snprintf(jedec, sizeof jedec, "%06X", static_cast<unsigned>(config.flash_id));
  add(std::string("flash=") + jedec);
  add("version=" + Hex(config.version));
  add("vid=" + Hex(config.vid));
  add("pid=" + std::to_string(config.pid));
  if (config.legacy) add("legacy");
  if (Uvc(config.transport)) {
    add("xu-forms=");
    if ((config.xu_forms & emu::kXuFormEx) != 0) text += "ex+";
    if ((config.xu_forms & emu::kXuFormXdata) != 0) text += "xdata+";
    if ((config.xu_forms & emu::kXuFormReg) != 0) text += "reg+";
    // Drops the last plus sign: ex and reg give "xu-forms=ex+reg". With no bit set this would eat
    // the equals sign instead.
    text.pop_back();
  }
  static constexpr const char* kTimings[] = {"fast", "usb-fs", "usb-hs"};
  // The enum's value is the index, so kTimings must keep the enum's order and gain an entry with
  // each new timing.
  add(std::string("timing=") + kTimings[static_cast<int>(config.timing)]);
  if (config.realtime) add("realtime");
  if (!config.state_dir.empty()) add("state=" + config.state_dir);
  const emu::FaultConfig& faults = config.faults;
  // Tests presence, not value: a count of 0 is still written.
  if (faults.unplug_after) add("unplug-after=" + std::to_string(*faults.unplug_after));
  if (faults.power_cut_after) add("power-cut-after=" + Hex(*faults.power_cut_after));
  // Without a precision to_chars gives the shortest text that reads back to the same value, which
  // the exact comparison in Same needs. One byte is held back for the terminator.
  char flaky[32];
  *std::to_chars(flaky, std::end(flaky) - 1, faults.flaky).ptr = '\0';
  add(std::string("flaky=") + flaky);
  add("seed=" + std::to_string(faults.seed));
  if (faults.eeprom_stuck) add("eeprom-stuck");
  if (faults.flash_stuck) add("flash-stuck");
  if (faults.corrupt_reads) add("corrupt-reads");
  if (faults.short_reads) add("short-reads");
  return text;
}

// Compares field by field, so a new setting must be added both here and in Canonical, or its loss
// in the round trip goes unnoticed.
bool Same(const emu::DeviceConfig& a, const emu::DeviceConfig& b) {
  const emu::FaultConfig& f = a.faults;
  const emu::FaultConfig& g = b.faults;
  return a.transport == b.transport && a.gen == b.gen && a.boot == b.boot &&
         a.eeprom_size == b.eeprom_size && a.flash_id == b.flash_id && a.version == b.version &&
         a.vid == b.vid && a.pid == b.pid && a.legacy == b.legacy && a.xu_forms == b.xu_forms &&
         a.timing == b.timing && a.realtime == b.realtime && a.state_dir == b.state_dir &&
         f.unplug_after == g.unplug_after && f.power_cut_after == g.power_cut_after &&
         f.flaky == g.flaky && f.seed == g.seed && f.eeprom_stuck == g.eeprom_stuck &&
         f.flash_stuck == g.flash_stuck && f.corrupt_reads == g.corrupt_reads &&
         f.short_reads == g.short_reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input has no terminator and may hold zero bytes, so its length comes from size alone.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<emu::DeviceConfig> config = emu::ParseDeviceString(text, &error);
  if (!config) {
    Check(!error.empty());
    return 0;
  }
  CheckConfig(text, *config);
  const std::string canonical = Canonical(*config);
  const std::optional<emu::DeviceConfig> again = emu::ParseDeviceString(canonical, &error);
  // has_value comes first, so a canonical text that is refused aborts without dereferencing an
  // empty optional.
  Check(again.has_value() && Same(*config, *again));
  return 0;
}
