// `info`: what the boot memory of device 0 holds, one `name: value` line per query; for a
// generation-5 chip, what its flash configuration says the device is. A query that
// fails shows "(failed)" (JSON: null). Only the firmware version and the boot header decide the
// exit status: they say what the device boots; the other values are extras that a device may
// well not carry (strings and build time live in the EEPROM even on a flash-booting device).
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/dev_settings_json.h"
#include "cli/device_library.h"
#include "cli/hex_bytes.h"
#include "cli/json_writer.h"
#include "cli/numbers.h"
#include "cli/utf16.h"
#include "devlib/ovvidhidcls.h"

namespace cli {
namespace {

constexpr int kUsbStringTypes = 3;

struct Value {
  std::string text;                          // as the line shows it
  std::variant<std::string, uint64_t> json;  // as --json gives it
};

struct Item {
  std::string name;
  std::string key;  // JSON
  bool essential = false;
  std::optional<Value> value;  // none: the query failed
};

std::optional<Value> FirmwareVersion() {
  uint8_t major = 0;
  uint8_t minor = 0;
  if (devlib::ovVidHidCls_GetFwVersion(&major, &minor) != devlib::S_OK) return std::nullopt;
  char text[8];
  std::snprintf(text, sizeof text, "v%02X.%02X", major, minor);
  return Value{text, std::string(text)};
}

std::optional<Value> BootHeader() {
  uint32_t header = 0;
  if (devlib::ovVidHidCls_GetBootHeader(&header) != devlib::S_OK) return std::nullopt;
  const uint8_t bytes[] = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                           static_cast<uint8_t>(header >> 16), static_cast<uint8_t>(header >> 24)};
  return Value{FormatHexBytes(bytes), FormatHexBytes(bytes, "")};
}

std::optional<Value> BootConfigByte() {
  uint8_t value = 0;
  if (devlib::ovVidHidCls_GetBootConfigByte(&value) != devlib::S_OK) return std::nullopt;
  return Value{FormatHex(value, 2), uint64_t{value}};
}

// The time's last character is whatever byte the firmware put there; a terminal gets it only
// when it is printable.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

std::optional<Value> BuildTime() {
  std::array<char, devlib::kBuildDateChars> date{};
  std::array<char, devlib::kBuildTimeChars> time{};
  if (devlib::ovVidHidCls_GetFwBuildTime(date, time) != devlib::S_OK) return std::nullopt;
  const std::string both = std::string(date.data()) + ' ' + time.data();
  return Value{Printable(both), both};
}

std::optional<Value> UsbString(int type) {
  std::array<char16_t, devlib::kUsbStringChars> text{};
  if (devlib::ovVidHidCls_GetUsbString(type, text) != devlib::S_OK) return std::nullopt;
  const std::string utf8 = Utf8FromUtf16(text.data());
  // Quoted, so that an empty string and surrounding blanks show.
  return Value{JsonQuote(utf8), utf8};
}

std::optional<Value> ChipVersion() {
  uint32_t value = 0;
  if (devlib::ovVidHidCls_GetDevProperty(devlib::kDevPropertyChipVersion, &value) != devlib::S_OK)
    return std::nullopt;
  return Value{FormatHex(value, 2), uint64_t{value}};
}

void AddUsbStrings(std::vector<Item>& items) {
  for (int type = 0; type < kUsbStringTypes; ++type) {
    const std::string number = std::to_string(type);
    items.push_back({"usb string " + number, "usb_string_" + number, false, UsbString(type)});
  }
}

// A generation-5 chip keeps its identity in the configuration block of its flash. The version
// comes from the record too: the library's version query reports FF.FF as found when the block
// cannot be read, which would hide the failure here.
std::vector<Item> QueryGen5() {
  devlib::DevSettings settings{};
  const bool loaded = devlib::ovVidHidCls_GetDevSettings(0, &settings) == 1;
  const auto when_loaded = [loaded](Value value) {
    return loaded ? std::optional(value) : std::nullopt;
  };
  const auto number = [&](uint64_t value, int digits) {
    return when_loaded(Value{FormatHex(value, digits), value});
  };
  char version[8];
  std::snprintf(version, sizeof version, "v%02X.%02X", settings.FwVersion >> 8,
                settings.FwVersion & 0xFF);
  const std::string chip = settings.ChipName;

  std::vector<Item> items;
  items.push_back({"firmware version", "firmware_version", true,
                   when_loaded(Value{version, std::string(version)})});
  items.push_back({"boot header", "boot_header", true, BootHeader()});
  items.push_back({"chip", "chip", false, when_loaded(Value{chip, chip})});
  items.push_back(
      {"chip kind", "chip_kind", false,
       when_loaded(Value{std::to_string(settings.ChipKind), uint64_t{settings.ChipKind}})});
  items.push_back({"vid", "vid", false, number(settings.Vid, 4)});
  items.push_back({"pid", "pid", false, number(settings.Pid, 4)});
  AddUsbStrings(items);
  const std::string fourth = Utf8FromAnsiField(settings.String4, sizeof settings.String4);
  items.push_back(
      {"fourth string", "fourth_string", false, when_loaded(Value{JsonQuote(fourth), fourth})});
  items.push_back({"chip version", "chip_version", false, ChipVersion()});
  return items;
}

// A generation-2 chip (VX5210) has its own 47-byte boot header, reached byte by byte through
// the bridge memory protocol; the EEPROM layouts behind the other queries are not its own.
std::vector<Item> QueryGen2() {
  std::vector<Item> items;
  items.push_back({"firmware version", "firmware_version", true, FirmwareVersion()});
  AddUsbStrings(items);
  items.push_back({"chip version", "chip_version", false, ChipVersion()});
  return items;
}

std::vector<Item> Query(uint8_t gen) {
  if (gen == 2) return QueryGen2();
  if (gen == 5) return QueryGen5();
  std::vector<Item> items;
  items.push_back({"firmware version", "firmware_version", true, FirmwareVersion()});
  items.push_back({"boot header", "boot_header", true, BootHeader()});
  items.push_back({"boot config", "boot_config", false, BootConfigByte()});
  items.push_back({"build time", "build_time", false, BuildTime()});
  AddUsbStrings(items);
  items.push_back({"chip version", "chip_version", false, ChipVersion()});
  return items;
}

void PrintJson(const Context& context, const std::vector<Item>& items) {
  JsonWriter json;
  json.BeginObject();
  for (const Item& item : items) {
    json.Key(item.key);
    if (!item.value) {
      json.Null();
    } else if (const auto* text = std::get_if<std::string>(&item.value->json)) {
      json.String(*text);
    } else {
      json.UInt(std::get<uint64_t>(item.value->json));
    }
  }
  json.EndObject();
  context.out << json.str() << '\n';
}

int Info(Context& context) {
  const LibraryConnection library;
  const std::optional<DeviceInfo> device = AddressedDevice(context, library);
  if (!device) return kExitRefused;
  // The library answers these queries for device 0 alone.
  if (device->index != 0) {
    return context.Refuse("info reads device 0 only (asked for device " +
                          std::to_string(device->index) + ")");
  }

  const std::vector<Item> items = Query(device->gen);
  if (context.options.json) {
    PrintJson(context, items);
  } else {
    for (const Item& item : items)
      context.out << item.name << ": " << (item.value ? item.value->text : "(failed)") << '\n';
  }
  int status = kExitOk;
  for (const Item& item : items) {
    if (item.essential && !item.value) status = context.Fail("cannot read the " + item.name);
  }
  return status;
}

}  // namespace

void SetUpInfo(CLI::App& app, CommandSet& commands) {
  commands.AddCommand(
      app, "info",
      "show what device 0's boot memory holds: firmware version, boot header, "
      "configuration byte, build time, USB strings, chip version; for a generation-5 chip "
      "its name and kind, IDs and four strings",
      [](Context& context) { return Info(context); });
}

}  // namespace cli
