// `i2c read DEV SUB LEN` and `i2c write DEV SUB DATA`: devices on the bridge's I2C bus, with the
// sub-address in wire order whatever the library's byte-order rules.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/hex_bytes.h"
#include "cli/i2c_limits.h"
#include "cli/job_history.h"
#include "cli/json_writer.h"
#include "cli/memory_protection.h"
#include "cli/numbers.h"
#include "devlib/ovvidhidcls.h"

namespace cli {
namespace {

constexpr uint8_t kBootEeprom = 0xA0;

struct I2cArgs {
  uint8_t dev = 0;
  std::string sub;
  uint8_t length = 0;
  std::string data;
};

using Buffer = std::array<uint8_t, devlib::kRequestBytes>;

// The sub-address as the library is to be given it. On a generation-1 chip the library takes
// the boot EEPROM's word address low byte first and turns it round, so it is handed over turned.
Buffer LibrarySubAddress(const DeviceInfo& device, uint8_t dev, const std::vector<uint8_t>& sub) {
  Buffer buffer{};
  std::copy(sub.begin(), sub.end(), buffer.begin());
  if (device.gen == 1 && dev == kBootEeprom && sub.size() >= 2) std::swap(buffer[0], buffer[1]);
  return buffer;
}

std::optional<std::vector<uint8_t>> ParseBytes(const Context& context, const std::string& text,
                                               const char* name) {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(text, &error);
  if (!bytes) {
    context.Refuse(std::string(name) + ": " + error);
  } else if (bytes->size() > devlib::kRequestBytes) {
    context.Refuse(std::string(name) + ": " + std::to_string(bytes->size()) + " bytes, at most " +
                   std::to_string(devlib::kRequestBytes));
    bytes.reset();
  }
  return bytes;
}

std::string Where(uint8_t dev) {
  return "I2C device " + FormatHex(dev, 2);
}

int Read(Context& context, const I2cArgs& args) {
  const std::optional<std::vector<uint8_t>> sub = ParseBytes(context, args.sub, "SUB");
  if (!sub) return kExitRefused;
  const LibraryConnection library;
  const std::optional<DeviceInfo> device =
      AddressedDevice(context, library, devlib::DeviceOperation::kI2cRead);
  if (!device) return kExitRefused;
  std::string error;
  if (!FitsI2cRead(*device, sub->size(), args.length, &error)) return context.Refuse(error);

  Buffer library_sub = LibrarySubAddress(*device, args.dev, *sub);
  Buffer data{};
  if (devlib::ovVidHidCls_Dev_I2C_Read(device->index, args.dev, static_cast<uint8_t>(sub->size()),
                                       library_sub.data(), args.length,
                                       data.data()) != devlib::S_OK) {
    return context.Fail("cannot read from " + Where(args.dev));
  }
  const std::span<const uint8_t> read(data.data(), args.length);
  if (context.options.json) {
    JsonWriter json;
    json.BeginObject().Key("dev").UInt(args.dev).Key("sub").String(FormatHexBytes(*sub, ""));
    json.Key("data").String(FormatHexBytes(read, "")).EndObject();
    context.out << json.str() << '\n';
  } else {
    context.out << FormatHexBytes(read) << '\n';
  }
  return kExitOk;
}

// The write itself; false when the device did not take it.
bool WriteBytes(const DeviceInfo& device, uint8_t dev, const std::vector<uint8_t>& sub,
                std::vector<uint8_t> data) {
  Buffer library_sub = LibrarySubAddress(device, dev, sub);
  return devlib::ovVidHidCls_Dev_I2C_Write(device.index, dev, static_cast<uint8_t>(sub.size()),
                                           library_sub.data(), static_cast<uint8_t>(data.size()),
                                           data.data()) == devlib::S_OK;
}

// A write to the boot EEPROM, with its write protection released around it as every EEPROM
// writer does, and set again whatever the write did.
int WriteEeprom(const Context& context, const DeviceInfo& device, const std::vector<uint8_t>& sub,
                const std::vector<uint8_t>& data) {
  devlib::WriteProtectLift lift(device.index);
  if (lift.lifted() != devlib::WriteProtectStep::kDone)
    return context.Fail(LiftFailure(lift.lifted()));
  int status = kExitOk;
  if (!WriteBytes(device, kBootEeprom, sub, data))
    status = context.Fail("cannot write to " + Where(kBootEeprom));
  if (lift.Restore() != devlib::WriteProtectStep::kDone)
    status = context.Fail(RestoreFailure(lift.Restore()));
  return status;
}

int Write(Context& context, const I2cArgs& args) {
  const std::optional<std::vector<uint8_t>> sub = ParseBytes(context, args.sub, "SUB");
  if (!sub) return kExitRefused;
  const std::optional<std::vector<uint8_t>> data = ParseBytes(context, args.data, "DATA");
  if (!data) return kExitRefused;
  const LibraryConnection library;
  const std::optional<DeviceInfo> device =
      AddressedDevice(context, library, devlib::DeviceOperation::kI2cWrite);
  if (!device) return kExitRefused;
  std::string error;
  if (!FitsI2cWrite(*device, sub->size(), data->size(), &error)) return context.Refuse(error);

  int status = kExitOk;
  if (args.dev == kBootEeprom) {
    MemoryChange change(context, {"i2c write", "", "eeprom"}, device->index);
    status = change.Done(WriteEeprom(context, *device, *sub, *data));
  } else if (!WriteBytes(*device, args.dev, *sub, *data)) {
    status = context.Fail("cannot write to " + Where(args.dev));
  }
  if (status == kExitOk && context.options.json) {
    JsonWriter json;
    json.BeginObject().Key("dev").UInt(args.dev).Key("sub").String(FormatHexBytes(*sub, ""));
    json.Key("data").String(FormatHexBytes(*data, "")).EndObject();
    context.out << json.str() << '\n';
  }
  return status;
}

}  // namespace

void SetUpI2c(CLI::App& app, CommandSet& commands) {
  CLI::App* i2c = commands.AddGroup(app, "i2c", "read or write a device on the bridge's I2C bus");

  auto read_args = std::make_shared<I2cArgs>();
  CLI::App* read = commands.AddCommand(
      *i2c, "read", "read LEN bytes from I2C device DEV at sub-address SUB; prints them in hex",
      [read_args](Context& context) { return Read(context, *read_args); });
  AddNumberOption(*read, "DEV", read_args->dev, 0, 0xFF, "8-bit device address (0xA0: EEPROM)")
      ->required();
  read->add_option("SUB", read_args->sub, "sub-address bytes in wire order, e.g. 0010 (- none)")
      ->required()
      ->type_name("HEX");
  AddNumberOption(*read, "LEN", read_args->length, 1, devlib::kRequestBytes, "bytes to read")
      ->required();

  auto write_args = std::make_shared<I2cArgs>();
  CLI::App* write =
      commands.AddCommand(*i2c, "write", "write DATA to I2C device DEV at sub-address SUB",
                          [write_args](Context& context) { return Write(context, *write_args); });
  AddNumberOption(*write, "DEV", write_args->dev, 0, 0xFF, "8-bit device address (0xA0: EEPROM)")
      ->required();
  write->add_option("SUB", write_args->sub, "sub-address bytes in wire order, e.g. 0010 (- none)")
      ->required()
      ->type_name("HEX");
  write->add_option("DATA", write_args->data, "data bytes, e.g. 0a0b0c (- none)")
      ->required()
      ->type_name("HEX");
}

}  // namespace cli
