// `flash id`, `flash read ADDR LEN FILE`, `flash write ADDR FILE` and `flash erase ADDR`: the SPI
// flash of the addressed device, through the library's flash driver.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/hex_bytes.h"
#include "cli/job_history.h"
#include "cli/json_writer.h"
#include "cli/memory_protection.h"
#include "cli/numbers.h"
#include "devlib/ovvidhidcls.h"
#include "platform/file_io.h"

namespace cli {
namespace {

constexpr uint32_t kLargestAddress = 0xFFFFFF;  // flash addresses are 24 bits

struct FlashArgs {
  uint32_t address = 0;
  uint32_t length = 0;
  std::string file;
};

struct Flash {
  DeviceInfo device;
  const devlib::SFlashPart* part = nullptr;
};

uint32_t LargestCapacity() {
  uint32_t largest = 0;
  for (const devlib::SFlashPart& part : devlib::SFlashParts())
    largest = std::max(largest, part.capacity);
  return largest;
}

// The addressed device and its identified flash; nullopt after a message.
std::optional<Flash> OpenFlash(const Context& context, const LibraryConnection& library,
                               int* status) {
  const std::optional<DeviceInfo> device =
      AddressedDevice(context, library, devlib::DeviceOperation::kSpi);
  if (!device) {
    *status = kExitRefused;
    return std::nullopt;
  }
  const devlib::SFlashPart* part = devlib::sflash_Dev_Identify(device->index);
  if (part == nullptr) {
    *status =
        context.Fail("no supported SPI flash answers on device " + std::to_string(device->index));
    return std::nullopt;
  }
  return Flash{*device, part};
}

// A range that runs past the part would wrap onto its start, where the boot header lives.
bool FitsFlash(const Context& context, const Flash& flash, uint32_t address, uint64_t length) {
  if (devlib::RangeFits(address, length, flash.part->capacity)) return true;
  context.Refuse(FormatHex(address, 6) + " + " + std::to_string(length) +
                 " bytes runs past the end of the flash (" + flash.part->name + ", " +
                 FormatHex(flash.part->capacity, 0) + " bytes)");
  return false;
}

void PrintRange(const Context& context, const FlashArgs& args, uint64_t length) {
  JsonWriter json;
  json.BeginObject().Key("address").UInt(args.address).Key("length").UInt(length);
  if (!args.file.empty()) json.Key("file").String(args.file);
  json.EndObject();
  context.out << json.str() << '\n';
}

int Id(Context& context) {
  const LibraryConnection library;
  int status = kExitOk;
  const std::optional<Flash> flash = OpenFlash(context, library, &status);
  if (!flash) return status;
  const devlib::SFlashPart& part = *flash->part;
  if (context.options.json) {
    const uint8_t jedec[] = {part.manufacturer, part.memory_type, part.capacity_code};
    JsonWriter json;
    json.BeginObject().Key("name").String(part.name).Key("jedec").String(FormatHexBytes(jedec, ""));
    json.Key("capacity").UInt(part.capacity).Key("page_size").UInt(part.page_size).EndObject();
    context.out << json.str() << '\n';
  } else {
    context.out << part.name << '\n';
  }
  return kExitOk;
}

int Read(Context& context, const FlashArgs& args) {
  if (!context.AcceptsOutput(args.file)) return kExitRefused;
  const LibraryConnection library;
  int status = kExitOk;
  const std::optional<Flash> flash = OpenFlash(context, library, &status);
  if (!flash) return status;
  if (!FitsFlash(context, *flash, args.address, args.length)) return kExitRefused;

  std::vector<uint8_t> bytes(args.length);
  if (!devlib::sflash_Dev_Read(flash->device.index, args.address, args.length, bytes.data())) {
    return context.Fail("cannot read " + std::to_string(args.length) + " bytes at " +
                        FormatHex(args.address, 6) + "; " + args.file + " left as it was");
  }
  std::string error;
  if (!port::WriteFileAtomically(args.file, bytes, &error)) return context.Fail(error);
  if (context.options.json) PrintRange(context, args, args.length);
  return kExitOk;
}

int Write(Context& context, const FlashArgs& args) {
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes =
      port::ReadInputFile(args.file, LargestCapacity(), "larger than any supported flash", &error);
  if (!bytes) return context.Refuse(error);
  const LibraryConnection library;
  int status = kExitOk;
  const std::optional<Flash> flash = OpenFlash(context, library, &status);
  if (!flash) return status;
  if (!FitsFlash(context, *flash, args.address, bytes->size())) return kExitRefused;

  const auto count = static_cast<uint32_t>(bytes->size());
  MemoryChange change(context, {"flash write", args.file, "flash"}, flash->device.index);
  status = WithFlashProtectionLifted(
      context, flash->device.index,
      "write " + std::to_string(count) + " bytes at " + FormatHex(args.address, 6), [&] {
        return devlib::sflash_Update(flash->device.index, args.address, count, bytes->data()) == 1;
      });
  if (status == kExitOk && context.options.json) PrintRange(context, args, count);
  return change.Done(status);
}

int Erase(Context& context, const FlashArgs& args) {
  if (args.address % devlib::kSFlashSectorSize != 0) {
    return context.Refuse(FormatHex(args.address, 6) + " is not the start of a 4 KiB sector (" +
                          FormatHex(args.address & ~(devlib::kSFlashSectorSize - 1), 6) + " is)");
  }
  const LibraryConnection library;
  int status = kExitOk;
  const std::optional<Flash> flash = OpenFlash(context, library, &status);
  if (!flash) return status;
  if (!FitsFlash(context, *flash, args.address, devlib::kSFlashSectorSize)) return kExitRefused;

  MemoryChange change(context, {"flash erase", "", "flash"}, flash->device.index);
  status = WithFlashProtectionLifted(
      context, flash->device.index, "erase the sector at " + FormatHex(args.address, 6),
      [&] { return devlib::sflash_SectorErase(flash->device.index, args.address) == 1; });
  if (status == kExitOk && context.options.json) {
    PrintRange(context, args, devlib::kSFlashSectorSize);
  }
  return change.Done(status);
}

}  // namespace

void SetUpFlash(CLI::App& app, CommandSet& commands) {
  CLI::App* flash = commands.AddGroup(app, "flash", "identify, read, write or erase the SPI flash");

  commands.AddCommand(*flash, "id", "identify the SPI flash; prints the part's name",
                      [](Context& context) { return Id(context); });

  auto read_args = std::make_shared<FlashArgs>();
  CLI::App* read =
      commands.AddCommand(*flash, "read", "read LEN bytes at ADDR into FILE",
                          [read_args](Context& context) { return Read(context, *read_args); });
  AddNumberOption(*read, "ADDR", read_args->address, 0, kLargestAddress, "flash address")
      ->required();
  AddNumberOption(*read, "LEN", read_args->length, 1, kLargestAddress + 1, "bytes to read")
      ->required();
  read->add_option("FILE", read_args->file, "where the bytes go (replaced whole or not at all)")
      ->required()
      ->type_name("FILE");

  auto write_args = std::make_shared<FlashArgs>();
  CLI::App* write = commands.AddCommand(
      *flash, "write", "write FILE at ADDR; every other byte of the flash keeps its value",
      [write_args](Context& context) { return Write(context, *write_args); });
  AddNumberOption(*write, "ADDR", write_args->address, 0, kLargestAddress, "flash address")
      ->required();
  write->add_option("FILE", write_args->file, "the bytes to write")->required()->type_name("FILE");

  auto erase_args = std::make_shared<FlashArgs>();
  CLI::App* erase =
      commands.AddCommand(*flash, "erase", "erase the 4 KiB sector that starts at ADDR",
                          [erase_args](Context& context) { return Erase(context, *erase_args); });
  AddNumberOption(*erase, "ADDR", erase_args->address, 0, kLargestAddress,
                  "start of the sector, a multiple of 0x1000")
      ->required();
}

}  // namespace cli
