// `user-area read OFFSET LEN FILE` and `user-area write OFFSET FILE`: a generation-5 chip's flash
// relative to its code address, as its boot configuration gives it.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/gen5_device.h"
#include "cli/job_history.h"
#include "cli/memory_protection.h"
#include "cli/numbers.h"
#include "devlib/ovvidhidcls.h"
#include "platform/file_io.h"

namespace cli {
namespace {

constexpr uint32_t kLargestOffset = 0xFFFFFF;  // flash addresses are 24 bits

// Used by both subcommands. Only read fills in length; write leaves it 0 and takes the count from
// the file.
struct UserAreaArgs {
  uint32_t offset = 0;
  uint32_t length = 0;
  std::string file;
};

// The device, once the range is known to lie inside its flash; nullopt after a message.
std::optional<DeviceInfo> OpenRange(const Context& context, const LibraryConnection& library,
                                    uint32_t offset, uint64_t length, int* status) {
  *status = kExitRefused;
  // The status is already set to refused, so the early returns for a wrong device or a range that
  // does not fit need not set it; only the failed configuration below changes it.
  const std::optional<DeviceInfo> device = Gen5Device(context, library, "the user area");
  if (!device) return std::nullopt;
  // Both lookups are needed for the range check: the part gives the capacity and the configuration
  // gives the code address. Without either, the range cannot be judged and the command fails.
  const devlib::SFlashPart* part = devlib::sflash_Dev_Identify(device->index);
  devlib::DeviceConfigState state;
  if (part == nullptr || !devlib::Pvc2_LoadConfig(device->index, &state)) {
    *status = context.Fail(std::string(kNoConfiguration));
    return std::nullopt;
  }
  // A range past the part would wrap onto its start, where the boot configuration lives.
  if (!devlib::RangeFits(uint64_t{state.CodeAddr} + offset, length, part->capacity)) {
    // The start is added up in 64 bits so that it cannot wrap. With a code address of 0x10000 and
    // a capacity of 0x100000, offset 0xEFFFF leaves room for exactly one byte; a length of 2 ends
    // up here.
    context.Refuse(FormatHex(offset, 0) + " + " + std::to_string(length) +
                   " bytes from the code address " + FormatHex(state.CodeAddr, 0) +
                   " runs past the end of the flash (" + part->name + ", " +
                   FormatHex(part->capacity, 0) + " bytes)");
    return std::nullopt;
  }
  return device;
}

int Read(Context& context, const UserAreaArgs& args) {
  // Asked first, so that an output file that is not accepted costs no device access.
  if (!context.AcceptsOutput(args.file)) return kExitRefused;
  // Stays in scope until the function returns, and so covers the device calls below.
  const LibraryConnection library;
  int status = kExitOk;
  const std::optional<DeviceInfo> device =
      OpenRange(context, library, args.offset, args.length, &status);
  if (!device) return status;
  // The whole range is held in memory, at most 0x1000000 bytes (16 MiB), so that FILE is not
  // touched until the read has succeeded.
  std::vector<uint8_t> bytes(args.length);
  if (!devlib::ovVidHidCls_UserArea_Read(static_cast<uint8_t>(device->index), args.offset,
                                         bytes.data(), args.length)) {
    return context.Fail("cannot read " + std::to_string(args.length) + " bytes of the user area; " +
                        args.file + " left as it was");
  }
  std::string error;
  // Replaces FILE in one step: a failed write does not leave it half filled.
  if (!port::WriteFileAtomically(args.file, bytes, &error)) return context.Fail(error);
  return kExitOk;
}

int Write(Context& context, const UserAreaArgs& args) {
  // The file is read before a device is opened, so its part is not known yet. The largest capacity
  // in the table serves as a first limit on the size; OpenRange then checks the exact fit against
  // the part found.
  uint32_t largest = 0;
  for (const devlib::SFlashPart& part : devlib::SFlashParts())
    largest = std::max(largest, part.capacity);
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes =
      port::ReadInputFile(args.file, largest, "larger than any supported flash", &error);
  if (!bytes) return context.Refuse(error);
  const LibraryConnection library;
  int status = kExitOk;
  const std::optional<DeviceInfo> device =
      OpenRange(context, library, args.offset, bytes->size(), &status);
  if (!device) return status;
  // The narrowing loses nothing, since the file was read with a 32-bit limit.
  const auto count = static_cast<uint32_t>(bytes->size());
  // Created only after the file, the device and the range have passed, so a refused command never
  // gets this far. The exit status of the write is handed through Done.
  MemoryChange change(context, {"user-area write", args.file, "flash"}, device->index);
  return change.Done(WithFlashProtectionLifted(
      context, device->index,
      "write " + std::to_string(count) + " bytes of the user area at " + FormatHex(args.offset, 0),
      [&] {
        // The offset is passed as the user gave it, relative to the code address; that address is
        // added in OpenRange only for the range check. Only a result of 1 counts as success.
        return devlib::ovVidHidCls_UserArea_Write(static_cast<uint8_t>(device->index), args.offset,
                                                  bytes->data(), count) == 1;
      }));
}

}  // namespace

void SetUpUserArea(CLI::App& app, CommandSet& commands) {
  CLI::App* group = commands.AddGroup(
      app, "user-area", "a generation-5 chip's flash, addressed from its code address");

  // Each subcommand has its own argument object, kept alive by its callback, so the options of one
  // never show up in the other.
  auto read_args = std::make_shared<UserAreaArgs>();
  CLI::App* read =
      commands.AddCommand(*group, "read", "read LEN bytes at OFFSET into FILE",
                          [read_args](Context& context) { return Read(context, *read_args); });
  AddNumberOption(*read, "OFFSET", read_args->offset, 0, kLargestOffset, "from the code address")
      ->required();
  // The upper limit is one more than the largest offset, because it is a count: 0x1000000 bytes is
  // the whole 24-bit address range. The lower limit of 1 rules out an empty read.
  AddNumberOption(*read, "LEN", read_args->length, 1, kLargestOffset + 1, "bytes to read")
      ->required();
  read->add_option("FILE", read_args->file, "where the bytes go (replaced whole or not at all)")
      ->required()
      ->type_name("FILE");

  auto write_args = std::make_shared<UserAreaArgs>();
  CLI::App* write = commands.AddCommand(
      *group, "write", "write FILE at OFFSET; every other byte of the flash keeps its value",
      [write_args](Context& context) { return Write(context, *write_args); });
  AddNumberOption(*write, "OFFSET", write_args->offset, 0, kLargestOffset, "from the code address")
      ->required();
  write->add_option("FILE", write_args->file, "the bytes to write")->required()->type_name("FILE");
}

}  // namespace cli
