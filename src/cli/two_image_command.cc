// `two-image FILE0 [FILE1] [--header HEX] [--erase-chip]`: the combined two-image layout at the
// start of the SPI flash.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/hex_bytes.h"
#include "cli/job_runner.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/job_request.h"
#include "fwjob/job_start.h"
#include "platform/file_io.h"

namespace cli {
namespace {

struct TwoImageArgs {
  std::string file0;
  std::string file1;
  // Optional, so that a header given as an empty string is still parsed and checked instead of
  // passing for the default.
  std::optional<std::string> header;
  bool erase_chip = false;
};

int TwoImage(Context& context, const TwoImageArgs& args) {
  fwjob::FwJobRequest request;
  request.kind = fwjob::FW_JOB_TWO_IMAGE;
  // The dialog's template: the maker's VID as 32 bits, low byte first, then zeros.
  request.headerBlock[0] = static_cast<uint8_t>(kMakerVid);
  // The high byte follows the low one: a VID of 0x1234 is stored as 0x34, 0x12.
  request.headerBlock[1] = static_cast<uint8_t>(kMakerVid >> 8);
  // A given header replaces the whole template, VID bytes included; nothing of the default is
  // merged into it.
  if (args.header) {
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(*args.header, &error);
    if (!bytes) return context.Refuse("--header: " + error);
    // The sizes must be equal because the copy below has no bound of its own: a longer input would
    // run past the block, and a shorter one would leave template bytes behind it.
    if (bytes->size() != request.headerBlock.size()) {
      return context.Refuse("--header: " + std::to_string(bytes->size()) +
                            " bytes, the header has " + std::to_string(request.headerBlock.size()));
    }
    std::copy(bytes->begin(), bytes->end(), request.headerBlock.begin());
  }
  std::string error;
  if (!request.file[0].SetPath(args.file0, &error)) {
    return context.Refuse(args.file0 + ": " + error);
  }
  // This also runs with an empty path when FILE1 was left out; the checks that follow are for a
  // named file only.
  if (!request.file[1].SetPath(args.file1, &error)) {
    return context.Refuse(args.file1 + ": " + error);
  }
  // The engine takes an unreadable or empty file 1 for no file 1; one named here must count.
  if (!args.file1.empty()) {
    // Asked before the size, so that an unreadable file is reported with its own reason and only a
    // readable one of 0 bytes is called empty.
    const std::string problem = port::InputFileProblem(args.file1);
    if (!problem.empty()) return context.Refuse(args.file1 + ": " + problem);
    if (fwjob::fwjob_GetFileSize(args.file1.c_str()) == 0)
      return context.Refuse(args.file1 + ": empty");
  }
  request.eraseWholeChip = args.erase_chip ? 1 : 0;
  request.target = JobTarget(context);

  JobPlan job;
  job.name = "two-image";
  job.file = args.file0;
  job.memory = "flash";
  // The request is captured by reference, so it has to stay alive until start has been called;
  // RunJob is called below while it is still in scope.
  job.start = [&request](port::Window* window) {
    request.hWnd = window;
    return fwjob::fwjob_StartDownload(request);
  };
  return RunJob(context, job);
}

}  // namespace

void SetUpTwoImage(CLI::App& app, CommandSet& commands) {
  // Shared with the callback, which runs after this function has returned and still needs the
  // parsed values.
  auto args = std::make_shared<TwoImageArgs>();
  CLI::App* command = commands.AddCommand(
      app, "two-image",
      "write FILE0 and FILE1 as one combined image at the start of the SPI flash (FILE0 alone when "
      "it already is one) of every attached device (--device N: that one); prints each status, "
      "a line per device, then PASS or NG",
      [args](Context& context) { return TwoImage(context, *args); });
  command->add_option("FILE0", args->file0, "image 0 (the boot code), or a combined image")
      ->required()
      ->type_name("FILE");
  // Not required: when it is left out, file1 stays empty and TwoImage skips its checks for a
  // second file.
  command->add_option("FILE1", args->file1, "image 1 (the user code)")->type_name("FILE");
  command
      ->add_option("--header", args->header,
                   "the 16 header bytes as hex (default: the maker's VID, then zeros)")
      ->type_name("HEX");
  command->add_flag("--erase-chip", args->erase_chip,
                    "erase the whole flash instead of the sectors the image covers");
}

}  // namespace cli
