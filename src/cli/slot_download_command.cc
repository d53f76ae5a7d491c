// `slot-download FILE --slot N [--config B] [--config2 B]`: a firmware image into one slot of
// the SPI flash, with the slot recorded in the header of slot 0.
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/job_runner.h"
#include "fwjob/job_request.h"
#include "fwjob/job_start.h"

namespace cli {
namespace {

// Both commands' worth of state lives here: the option parser fills it and SlotDownload reads it.
// The three numbers fit in a byte because each option is limited to 0 to 0xFF.
struct SlotArgs {
  std::string file;
  uint8_t slot = 0;
  uint8_t config = 0;
  uint8_t config2 = 0;
};

int SlotDownload(Context& context, const SlotArgs& args) {
  fwjob::FwJobRequest request;
  request.kind = fwjob::FW_JOB_FLASH_SLOT;
  std::string error;
  // A path that cannot be taken ends the command here, before a job is planned or started.
  if (!request.file[0].SetPath(args.file, &error)) return context.Refuse(args.file + ": " + error);
  request.flashSlot = args.slot;
  request.flashConfig = args.config;
  request.flashConfig2 = args.config2;
  request.target = JobTarget(context);

  JobPlan job;
  job.name = "slot-download";
  job.file = args.file;
  job.memory = "flash";
  // The window is known only when start is called, so hWnd is filled in there. The request is
  // captured by reference and lives on this stack frame, so start must be called before
  // SlotDownload returns.
  job.start = [&request](port::Window* window) {
    request.hWnd = window;
    return fwjob::fwjob_StartDownload(request);
  };
  return RunJob(context, job);
}

}  // namespace

void SetUpSlotDownload(CLI::App& app, CommandSet& commands) {
  // The parser writes into this object and the callback reads it after this function has returned;
  // the copy of the pointer held by the callback keeps it alive until then.
  auto args = std::make_shared<SlotArgs>();
  CLI::App* command = commands.AddCommand(
      app, "slot-download",
      "write a firmware image into slot N of the SPI flash of every attached device (--device N: "
      "that one); prints each status, a line per device, then PASS or NG",
      [args](Context& context) { return SlotDownload(context, *args); });
  command->add_option("FILE", args->file, "the firmware image (CRC-32 in bytes 0 to 3)")
      ->required()
      ->type_name("FILE");
  AddNumberOption(*command, "--slot", args->slot, 0, 0xFF, "the slot number")->required();
  // For example, --config 8 sets bit 3 and selects 4 KiB slots, while --config 7 leaves it clear
  // and selects 64 KiB.
  AddNumberOption(*command, "--config", args->config, 0, 0xFF,
                  "configuration byte; bit 3 set: slots of 4 KiB, else 64 KiB (default 0)");
  AddNumberOption(*command, "--config2", args->config2, 0, 0xFF,
                  "second configuration byte (default 0)");
}

}  // namespace cli
