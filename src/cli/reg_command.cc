// `reg read ADDR [LEN]` and `reg write ADDR VALUE [LEN]`: chip registers of the addressed device.
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/json_writer.h"
#include "cli/numbers.h"
#include "devlib/ovvidhidcls.h"

namespace cli {
namespace {

struct RegArgs {
  uint16_t address = 0;
  uint32_t value = 0;
  uint8_t length = 1;
};

uint32_t LowBytesMask(uint8_t length) {
  return length >= 4 ? 0xFFFFFFFFu : (1u << (8 * length)) - 1;
}

void PrintJson(const Context& context, const RegArgs& args, uint32_t value) {
  JsonWriter json;
  json.BeginObject().Key("address").UInt(args.address).Key("length").UInt(args.length);
  json.Key("value").UInt(value).EndObject();
  context.out << json.str() << '\n';
}

std::string Where(const RegArgs& args) {
  return "register " + FormatHex(args.address, 4) + " (" + std::to_string(args.length) +
         (args.length == 1 ? " byte)" : " bytes)");
}

int Read(Context& context, const RegArgs& args) {
  const LibraryConnection library;
  const std::optional<DeviceInfo> device =
      AddressedDevice(context, library, devlib::DeviceOperation::kRegRead);
  if (!device) return kExitRefused;
  uint32_t value = 0;
  if (devlib::ovVidHidCls_Dev_RegRead(device->index, args.address, args.length, &value) !=
      devlib::S_OK) {
    return context.Fail("cannot read " + Where(args));
  }
  value &= LowBytesMask(args.length);
  if (context.options.json) {
    PrintJson(context, args, value);
  } else {
    context.out << FormatHex(value, 2 * args.length) << '\n';
  }
  return kExitOk;
}

int Write(Context& context, const RegArgs& args) {
  if ((args.value & ~LowBytesMask(args.length)) != 0) {
    return context.Refuse(FormatHex(args.value, 0) + " does not fit in " +
                          std::to_string(args.length) + (args.length == 1 ? " byte" : " bytes"));
  }
  const LibraryConnection library;
  const std::optional<DeviceInfo> device =
      AddressedDevice(context, library, devlib::DeviceOperation::kRegWrite);
  if (!device) return kExitRefused;
  uint32_t value = args.value;
  if (devlib::ovVidHidCls_Dev_RegWrite(device->index, args.address, args.length, &value) !=
      devlib::S_OK) {
    return context.Fail("cannot write " + Where(args));
  }
  if (context.options.json) PrintJson(context, args, args.value);
  return kExitOk;
}

}  // namespace

void SetUpReg(CLI::App& app, CommandSet& commands) {
  CLI::App* reg = commands.AddGroup(app, "reg", "read or write chip registers");

  auto read_args = std::make_shared<RegArgs>();
  CLI::App* read = commands.AddCommand(
      *reg, "read", "read LEN bytes (1-4, default 1) from register ADDR; prints 0x and the value",
      [read_args](Context& context) { return Read(context, *read_args); });
  AddNumberOption(*read, "ADDR", read_args->address, 0, 0xFFFF, "register address")->required();
  AddNumberOption(*read, "LEN", read_args->length, 1, 4, "bytes to read (default 1)");

  auto write_args = std::make_shared<RegArgs>();
  CLI::App* write = commands.AddCommand(
      *reg, "write", "write VALUE, LEN bytes (1-4, default 1) wide, to register ADDR",
      [write_args](Context& context) { return Write(context, *write_args); });
  AddNumberOption(*write, "ADDR", write_args->address, 0, 0xFFFF, "register address")->required();
  AddNumberOption(*write, "VALUE", write_args->value, 0, 0xFFFFFFFF, "the value, low byte first")
      ->required();
  AddNumberOption(*write, "LEN", write_args->length, 1, 4, "bytes to write (default 1)");
}

}  // namespace cli
