// `list`: the devices the library finds, one line each:
// INDEX KIND VARIANT VID:PID gen=G boot=eeprom|flash.
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/json_writer.h"
#include "devlib/ovvidhidcls.h"

namespace cli {
namespace {

struct Row {
  DeviceInfo device;
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::optional<bool> boot_flash;  // unknown when the register read failed
};

Row Describe(int index) {
  Row row;
  row.device = DescribeDevice(index);
  const DeviceIds ids = GetDeviceIds(index);
  row.vid = ids.vid;
  row.pid = ids.pid;
  uint32_t status = 0;
  if (devlib::ovVidHidCls_Dev_RegRead(index, devlib::kRegBootSource, 1, &status) == devlib::S_OK) {
    row.boot_flash = (status & devlib::kBootFromFlash) != 0;
  }
  return row;
}

bool HasVariant(const DeviceInfo& device) {
  return device.kind == devlib::DeviceKind::VideoClass;
}

const char* BootName(const Row& row) {
  if (!row.boot_flash) return "?";
  return *row.boot_flash ? "flash" : "eeprom";
}

std::string TextLine(const Row& row) {
  return std::to_string(row.device.index) + ' ' + devlib::DeviceKindName(row.device.kind) + ' ' +
         (HasVariant(row.device) ? std::to_string(row.device.variant) : "-") + ' ' +
         FormatIds({row.vid, row.pid}) +
         " gen=" + (row.device.gen != 0 ? std::to_string(row.device.gen) : "?") +
         " boot=" + BootName(row);
}

void AddJson(JsonWriter& json, const Row& row) {
  json.BeginObject().Key("index").Int(row.device.index);
  json.Key("kind").String(devlib::DeviceKindName(row.device.kind)).Key("variant");
  if (HasVariant(row.device)) {
    json.Int(row.device.variant);
  } else {
    json.Null();
  }
  json.Key("vid").UInt(row.vid).Key("pid").UInt(row.pid).Key("gen");
  // 0: the chip id could not be read.
  if (row.device.gen != 0) {
    json.UInt(row.device.gen);
  } else {
    json.Null();
  }
  json.Key("boot");
  if (row.boot_flash) {
    json.String(BootName(row));
  } else {
    json.Null();
  }
  json.EndObject();
}

// No device is refused as the jobs refuse it, so that a script sees the same status and text.
int List(Context& context) {
  const LibraryConnection library;
  if (library.count() == 0) return context.Refuse("No USB Device Found!");
  std::vector<Row> rows;
  for (int i = 0; i < library.count(); ++i)
    rows.push_back(Describe(i));

  if (context.options.json) {
    JsonWriter json;
    json.BeginArray();
    for (const Row& row : rows)
      AddJson(json, row);
    json.EndArray();
    context.out << json.str() << '\n';
  } else {
    for (const Row& row : rows)
      context.out << TextLine(row) << '\n';
  }
  int status = kExitOk;
  for (const Row& row : rows) {
    // A ZEKTA unit has no register read: its boot source is unknown, not unreadable.
    const bool zekta = HasVariant(row.device) && row.device.variant == 2;
    if (!row.boot_flash && !zekta) {
      status = context.Fail("device " + std::to_string(row.device.index) +
                            ": cannot read register 0x05 (boot source)");
    }
  }
  return status;
}

}  // namespace

void SetUpList(CLI::App& app, CommandSet& commands) {
  commands.AddCommand(app, "list",
                      "list the devices: INDEX KIND VARIANT VID:PID gen=G boot=eeprom|flash",
                      [](Context& context) { return List(context); });
}

}  // namespace cli
