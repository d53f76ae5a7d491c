// `upload FILE [--kind boot|slot|two-image] [--address A] [--size N] [--raw]`: reads firmware
// out of the boot memory or the SPI flash into FILE, checksummed unless --raw.
#include <map>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/job_runner.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/crc32.h"
#include "fwjob/job_request.h"
#include "fwjob/job_start.h"
#include "fwjob/upload_file.h"

namespace cli {
namespace {

constexpr uint32_t kLargestAddress = 0xFFFFFF;  // flash addresses have 24 bits

struct UploadArgs {
  std::string file;
  // The default has to be a key of Kinds(), since it is looked up there without a check when
  // --kind is absent.
  std::string kind = "boot";
  uint32_t address = 0;
  uint32_t size = 16384;
  bool raw = false;
};

// A boot or slot file starts with its checksum (or the memory's header in its place); the
// two-image upload puts the checksum in front of the size it reads.
uint32_t SmallestUpload(uint8_t kind) {
  // The two-image size does not count the checksum, so a single byte is already a valid request;
  // for the other kinds the checksum takes up the first bytes of the size itself.
  return kind == fwjob::FW_JOB_TWO_IMAGE ? 1 : uint32_t{fwjob::kChecksumBytes};
}

// Built on the first call and shared afterwards. Its keys must match the list that --kind is
// checked against in SetUpUpload: a name accepted there but absent here would make at() throw.
const std::map<std::string, uint8_t>& Kinds() {
  static const std::map<std::string, uint8_t> kinds{{"boot", fwjob::FW_JOB_BOOT},
                                                    {"slot", fwjob::FW_JOB_FLASH_SLOT},
                                                    {"two-image", fwjob::FW_JOB_TWO_IMAGE}};
  return kinds;
}

int Upload(Context& context, const UploadArgs& args) {
  const uint8_t kind = Kinds().at(args.kind);
  const uint32_t smallest = SmallestUpload(kind);
  const uint32_t largest = fwjob::fwjob_UploadMaxBytes(kind);
  // Both limits are inclusive and depend on the kind, so they are checked here and not by the
  // option. A --size of 0 gets through the parser and is refused at this point, for two-image
  // because the smallest is 1.
  if (args.size < smallest || args.size > largest) {
    return context.Refuse("--size " + std::to_string(args.size) +
                          " is out of range: this kind of " + "upload reads " +
                          std::to_string(smallest) + " to " + std::to_string(largest) + " bytes");
  }
  fwjob::FwUploadRequest request;
  request.kind = kind;
  request.address = args.address;
  request.size = args.size;
  request.uploadFlag = args.raw ? 1 : 0;
  request.target = JobTarget(context);
  std::string error;
  if (!request.SetPath(args.file, &error)) return context.Refuse(args.file + ": " + error);
  // Checked after the size and the path but before the job is planned, so an output file that is
  // not accepted ends the command without a device being read.
  if (!context.AcceptsOutput(args.file)) return kExitRefused;

  JobPlan job;
  job.name = "upload";
  job.file = args.file;
  // The return type is spelled out because one path returns nullptr and the other a thread
  // pointer, from which no common type could be deduced.
  job.start = [&request, &context](port::Window* window) -> std::shared_ptr<port::Thread> {
    // One file holds one device's memory.
    const int count = devlib::ovVidHidCls_GetDevCount();
    // With two devices attached and none chosen, the upload is refused. With one attached, the
    // all-devices target is unambiguous and passes; a count of 0 passes too and is left to
    // fwjob_StartUpload.
    if (request.target == fwjob::FW_ALL_DEVICES && count > 1) {
      context.Refuse("upload reads one device, and " + std::to_string(count) +
                     " are attached: choose it with --device N");
      // No thread is returned because no upload was started; the message has already been given.
      return nullptr;
    }
    request.hWnd = window;
    return fwjob::fwjob_StartUpload(request);
  };
  return RunJob(context, job);
}

}  // namespace

void SetUpUpload(CLI::App& app, CommandSet& commands) {
  // Kept alive by the callback's copy of the pointer, as the values are read only after parsing.
  auto args = std::make_shared<UploadArgs>();
  CLI::App* upload = commands.AddCommand(
      app, "upload",
      "read firmware from the boot memory (boot), a flash range (slot) or the two-image flash "
      "layout (two-image) of one device (--device N when several are attached) into FILE; prints "
      "each status, a line for the device, then PASS or NG",
      [args](Context& context) { return Upload(context, *args); });
  upload->add_option("FILE", args->file, "the file to create")->required()->type_name("FILE");
  upload->add_option("--kind", args->kind, "boot, slot or two-image (default boot)")
      ->check(CLI::IsMember({"boot", "slot", "two-image"}))
      ->type_name("KIND");
  AddNumberOption(*upload, "--address", args->address, 0, kLargestAddress,
                  "where to read from (default 0; boot: 0xFFFF is the active page)");
  // The parser allows the full 32-bit range because the true limit depends on --kind, which may
  // come later on the command line.
  AddNumberOption(*upload, "--size", args->size, 0, 0xFFFFFFFF, "bytes to read (default 16384)");
  upload->add_flag("--raw", args->raw, "keep the memory's own first four bytes, no checksum");
}

}  // namespace cli
