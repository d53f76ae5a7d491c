/*
 * Turns a comma-separated device string into a checked DeviceConfig, or into an error message. The
 * first item picks the transport, which for some presets the generation or vendor ID; each later
 * item goes through Setting, to ApplyFlag when it has no '=' and mostly to ApplyValue when it has.
 * The transport has to come first because NeedsTransport tests settings against it. The first
 * failure ends the parse, and Fail keeps its message in error_ until Parse hands it out.
 */
#include "emu/device_string.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "emu/flash_catalog.h"

namespace emu {
namespace {

// Read in both directions: Parse looks up the name, TransportName the value. A transport left out
// of this table could not be chosen and would print as "?".
constexpr std::pair<const char*, Transport> kTransports[] = {
    {"hid", Transport::kHid},       {"uvc", Transport::kUvc},
    {"uvc-vx", Transport::kUvcVx},  {"uvc-zekta", Transport::kUvcZekta},
    {"vendor", Transport::kVendor}, {"bda", Transport::kBda},
};

constexpr uint16_t kVxVendorId = 0x1778;

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one, so the result has at
// least one element and items[0] exists. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Decimal, or hexadecimal after 0x; a leading 0 is not octal.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* out) {
  int base = 10;
  // A bare "0x" is too short for this branch, stays decimal and then fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "12k".
  // A minus sign is not accepted for an unsigned value, and a number beyond 64 bits comes back as
  // an error.
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
  *out = value;
  return true;
}

// Exactly six hex digits without a prefix: "EF3013" gives 0xEF3013, while "0x3013" has the right
// length but stops at the x and fails.
bool ParseJedecId(std::string_view text, uint32_t* out) {
  if (text.size() != 6) return false;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = value;
  return true;
}

bool ParseProbability(std::string_view text, double* out) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "nan" and "inf". NaN would pass both range comparisons, since each is
  // false for it, so isfinite has to catch it.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0.0 || value > 1.0) {
    return false;
  }
  *out = value;
  return true;
}

std::optional<uint8_t> ParseXuForm(std::string_view word) {
  if (word == "ex") return kXuFormEx;
  if (word == "xdata") return kXuFormXdata;
  if (word == "reg") return kXuFormReg;
  return std::nullopt;
}

// Good for one string: the settings, the keys seen and the error build up in its members, so
// ParseDeviceString makes a new parser for each call.
class DeviceStringParser {
 public:
  std::optional<DeviceConfig> Parse(std::string_view device_string, std::string* error);

 private:
  // Returns false so that a caller can record the message and give up in one return statement.
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool Setting(std::string_view item, const std::vector<std::string_view>& items, size_t* next);
  bool ApplyValue(std::string_view item, std::string_view key, std::string_view value);
  bool ApplyFlag(std::string_view key);
  bool NeedsTransport(std::string_view key, std::initializer_list<Transport> allowed);

  DeviceConfig config_;
  std::set<std::string, std::less<>> seen_;
  std::string error_;
};

std::optional<DeviceConfig> DeviceStringParser::Parse(std::string_view device_string,
                                                      std::string* error) {
  const auto items = Split(device_string, ',');
  bool ok = false;
  for (const auto& [name, transport] : kTransports) {
    if (items[0] == name) {
      config_.transport = transport;
      ok = true;
    }
  }
  if (!ok) {
    Fail(items[0].empty() ? "missing transport (hid, uvc, uvc-vx, uvc-zekta, vendor or bda)"
                          : "unknown transport '" + std::string(items[0]) +
                                "' (hid, uvc, uvc-vx, uvc-zekta, vendor or bda)");
  }
  // These presets come before the settings are read, so a vid setting after uvc-vx replaces the
  // preset vendor ID.
  switch (config_.transport) {
    case Transport::kUvcVx:
      config_.gen = 2;
      config_.vid = kVxVendorId;
      break;
    case Transport::kUvcZekta:
      config_.gen = 3;
      break;
    default:
      break;
  }
  // The loop has no step of its own: Setting moves i on, because xu-forms can take up several
  // items.
  for (size_t i = 1; ok && i < items.size();)
    ok = Setting(items[i], items, &i);
  if (!ok) {
    if (error != nullptr) *error = error_;
    return std::nullopt;
  }
  return config_;
}

bool DeviceStringParser::Setting(std::string_view item, const std::vector<std::string_view>& items,
                                 size_t* next) {
  // From here on *next is the item after this one, which the xu-forms loop relies on when it looks
  // ahead.
  ++*next;
  if (item.empty()) return Fail("empty setting");
  const size_t eq = item.find('=');
  const std::string_view key = item.substr(0, eq);
  // Only the key counts, so vid=1,vid=2 is refused, and so is a flag repeated with a value.
  if (!seen_.insert(std::string(key)).second) {
    return Fail(std::string(key) + " is given twice");
  }
  if (eq == std::string_view::npos) return ApplyFlag(key);
  std::string_view value = item.substr(eq + 1);
  if (key == "xu-forms") {
    // The list goes on over the following items while they are form names: xu-forms=ex,reg
    config_.xu_forms = 0;
    // For xu-forms=ex,reg,legacy the first word sets 0x01; the next item is a form name, is
    // consumed and sets 0x04, giving 0x05. Then legacy is not a form name, so the loop stops with
    // *next on it. A following item joined with '+' is no single form name and ends the list too.
    // An empty value fails, since Split yields one empty word.
    for (std::string_view word = value;; word = items[(*next)++]) {
      for (const std::string_view form : Split(word, '+')) {
        const auto bit = ParseXuForm(form);
        if (!bit) {
          return Fail("xu-forms: '" + std::string(form) + "' is not one of ex, xdata, reg");
        }
        config_.xu_forms |= *bit;
      }
      if (*next >= items.size() || !ParseXuForm(items[*next])) break;
    }
    return NeedsTransport(key, {Transport::kUvc});
  }
  return ApplyValue(item, key, value);
}

// Callers may store the setting before this check, since a failed parse discards the whole config.
// For gen on a bda device the message reads "gen applies to hid and uvc only, not bda".
bool DeviceStringParser::NeedsTransport(std::string_view key,
                                        std::initializer_list<Transport> allowed) {
  for (const Transport transport : allowed) {
    if (transport == config_.transport) return true;
  }
  std::string names;
  for (const Transport transport : allowed) {
    names += names.empty() ? "" : " and ";
    names += TransportName(transport);
  }
  return Fail(std::string(key) + " applies to " + names + " only, not " +
              TransportName(config_.transport));
}

bool DeviceStringParser::ApplyFlag(std::string_view key) {
  if (key == "legacy") {
    config_.legacy = true;
    return NeedsTransport(key, {Transport::kHid, Transport::kUvc});
  }
  if (key == "realtime") {
    config_.realtime = true;
  } else if (key == "eeprom-stuck") {
    config_.faults.eeprom_stuck = true;
  } else if (key == "flash-stuck") {
    config_.faults.flash_stuck = true;
  } else if (key == "corrupt-reads") {
    config_.faults.corrupt_reads = true;
  } else if (key == "short-reads") {
    config_.faults.short_reads = true;
  } else if (key == "gen" || key == "boot" || key == "eeprom" || key == "flash" ||
             key == "version" || key == "vid" || key == "pid" || key == "xu-forms" ||
             key == "timing" || key == "state" || key == "serial" || key == "unplug-after" ||
             key == "power-cut-after" || key == "flaky" || key == "seed" || key == "bus" ||
             key == "bus-frame") {
    // These keys exist but came without '='. A new setting with a value needs its name in the list
    // above as well as a branch in ApplyValue, or a missing value is reported as an unknown
    // setting.
    return Fail(std::string(key) + " needs a value (" + std::string(key) + "=...)");
  } else {
    return Fail("unknown setting '" + std::string(key) + "'");
  }
  return true;
}

bool DeviceStringParser::ApplyValue(std::string_view item, std::string_view key,
                                    std::string_view value) {
  const std::string quoted = std::string(item) + ": ";
  uint64_t number = 0;
  if (key == "gen") {
    // The whole value is compared, so exactly one digit is left to convert and "05" is refused.
    if (value == "1" || value == "5" || value == "6") {
      config_.gen = static_cast<uint8_t>(value[0] - '0');
      return NeedsTransport(key, {Transport::kHid, Transport::kUvc});
    }
    return Fail(quoted + "the generation is 1, 5 or 6");
  }
  if (key == "boot") {
    if (value == "eeprom") {
      config_.boot = BootSource::kEeprom;
    } else if (value == "flash") {
      config_.boot = BootSource::kFlash;
    } else {
      return Fail(quoted + "boot is eeprom or flash");
    }
    return true;
  }
  if (key == "eeprom") {
    // "32k" becomes 32768. These are the same five sizes that Chip::Create accepts.
    for (const uint32_t kib : {4u, 8u, 16u, 32u, 64u}) {
      const std::string size = std::to_string(kib);
      if (value == size + "k" || value == size + "K") {
        config_.eeprom_size = kib * 1024;
        return true;
      }
    }
    return Fail(quoted + "the EEPROM size is 4k, 8k, 16k, 32k or 64k");
  }
  if (key == "flash") {
    uint32_t id = 0;
    // The ID form is tried before part names, and it need not be in the catalog: the chip then
    // gets the capacity and page size set for unknown parts.
    if (ParseJedecId(value, &id)) {
      config_.flash_id = id;
      return true;
    }
    if (const FlashPart* part = FindFlashPartByName(value)) {
      config_.flash_id = part->jedec_id;
      return true;
    }
    std::string models;
    for (const FlashPart& part : FlashCatalog()) {
      models += models.empty() ? "" : ", ";
      models += part.model;
    }
    return Fail(quoted + "not six hex digits of a JEDEC ID nor a known part (" + models + ")");
  }
  if (key == "version") {
    // Both "160" and "0xa0" give 0xA0, the lowest version at which the BDA front end answers its
    // register pair.
    if (!ParseNumber(value, 0xFF, &number))
      return Fail(quoted + "the version is a byte, 0 to 0xff");
    config_.version = static_cast<uint8_t>(number);
    return true;
  }
  if (key == "vid" || key == "pid") {
    if (!ParseNumber(value, 0xFFFF, &number)) {
      return Fail(quoted + std::string(key) + " is a 16-bit number, 0 to 0xffff");
    }
    (key == "vid" ? config_.vid : config_.pid) = static_cast<uint16_t>(number);
    return true;
  }
  if (key == "timing") {
    if (value == "fast") {
      config_.timing = TimingProfile::kFast;
    } else if (value == "usb-fs") {
      config_.timing = TimingProfile::kUsbFs;
    } else if (value == "usb-hs") {
      config_.timing = TimingProfile::kUsbHs;
    } else {
      return Fail(quoted + "timing is fast, usb-fs or usb-hs");
    }
    return true;
  }
  if (key == "state") {
    if (value.empty()) return Fail(quoted + "state needs a folder");
    config_.state_dir = std::string(value);
    return true;
  }
  if (key == "serial") {
    // A USB string descriptor holds at most 126 characters; printable ASCII keeps lists and
    // records plain.
    const bool printable =
        std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7F; });
    // The test above refuses space along with control characters. Bytes from 0x80 up fail it
    // whether char is signed or not: as negative values they are below the space, as positive ones
    // above 0x7E.
    if (value.empty() || value.size() > 126 || !printable)
      return Fail(quoted + "the serial number is 1 to 126 printable ASCII characters");
    config_.serial = std::string(value);
    return NeedsTransport(
        key, {Transport::kHid, Transport::kUvc, Transport::kUvcVx, Transport::kUvcZekta});
  }
  if (key == "bus") {
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
      // isalnum is undefined for negative values other than EOF, which a signed char can hold,
      // hence the cast.
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
    if (value.empty() || value.size() > 64 || !plain)
      return Fail(quoted + "the bus name is 1 to 64 letters, digits, '-', '_' or '.'");
    config_.bus = std::string(value);
    return true;
  }
  if (key == "bus-frame") {
    // ParseNumber bounds the value only from above, so zero is tested here.
    if (!ParseNumber(value, 1000, &number) || number == 0)
      return Fail(quoted + "a frame carries 1 to 1000 transfers");
    config_.bus_frame = static_cast<uint32_t>(number);
    return true;
  }
  if (key == "unplug-after" || key == "power-cut-after" || key == "seed") {
    // Zero is accepted: with unplug-after=0 the chip is created already gone.
    if (!ParseNumber(value, std::numeric_limits<uint64_t>::max(), &number)) {
      return Fail(quoted + "not a whole number of at most 64 bits");
    }
    if (key == "seed") {
      config_.faults.seed = number;
    } else {
      (key == "unplug-after" ? config_.faults.unplug_after : config_.faults.power_cut_after) =
          number;
    }
    return true;
  }
  if (key == "flaky") {
    // Written straight into the config, which ParseProbability leaves untouched when it fails.
    if (!ParseProbability(value, &config_.faults.flaky)) {
      return Fail(quoted + "the probability is a number from 0 to 1");
    }
    return true;
  }
  // Flags with a value, such as realtime=1, get their own message instead of being called unknown.
  if (key == "legacy" || key == "realtime" || key == "eeprom-stuck" || key == "flash-stuck" ||
      key == "corrupt-reads" || key == "short-reads") {
    return Fail(quoted + std::string(key) + " takes no value");
  }
  return Fail("unknown setting '" + std::string(key) + "'");
}

}  // namespace

std::optional<DeviceConfig> ParseDeviceString(std::string_view device_string, std::string* error) {
  return DeviceStringParser().Parse(device_string, error);
}

// The returned names are string literals, so callers may keep the pointer.
const char* TransportName(Transport transport) {
  for (const auto& [name, value] : kTransports) {
    if (value == transport) return name;
  }
  return "?";
}

}  // namespace emu
