// `download FILE [--layout N] [--setting N] [--page]`: the dialog's boot download, or with
// --page the page-alternating one that writes the inactive page and then switches to it.
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/job_runner.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/job_request.h"
#include "fwjob/job_start.h"

namespace cli {
namespace {

struct DownloadArgs {
  std::string file;
  uint8_t layout = 1;
  uint8_t setting = 1;
  bool page = false;
};

int Download(Context& context, const DownloadArgs& args) {
  // Filled as the dialog fills it; the page-alternating start reads only what it needs.
  fwjob::FwJobRequest request;
  request.kind = fwjob::FW_JOB_BOOT;
  std::string error;
  if (!request.file[0].SetPath(args.file, &error)) return context.Refuse(args.file + ": " + error);
  request.headerBlock[0] = static_cast<uint8_t>(kMakerVid);
  request.headerBlock[1] = static_cast<uint8_t>(kMakerVid >> 8);
  request.layout = args.layout;
  request.deviceSetting = args.setting;
  request.target = JobTarget(context);

  JobPlan job;
  job.name = "download";
  job.file = args.file;
  if (!args.page) job.startedStatus = "Erase all EEPROM content, please wait ...";
  // By its format a single page keeps no old image to fall back on while it is rewritten.
  if (args.page && !fwjob::kEepromLayouts[args.layout].TwoPages()) {
    job.startedWarning = "layout " + std::to_string(args.layout) +
                         " has a single page: the page download rewrites it in place and keeps "
                         "no old image meanwhile";
  }
  job.start = [&request, &args](port::Window* window) {
    request.hWnd = window;
    return args.page ? fwjob::fwjob_StartPageDownload(request)
                     : fwjob::fwjob_StartDownload(request);
  };
  return RunJob(context, job);
}

}  // namespace

void SetUpDownload(CLI::App& app, CommandSet& commands) {
  auto args = std::make_shared<DownloadArgs>();
  CLI::App* download = commands.AddCommand(
      app, "download",
      "write a firmware image into the boot memory of every attached device (--device N: that "
      "one), validate it, then make it active; prints each status, a line per device, then "
      "PASS or NG",
      [args](Context& context) { return Download(context, *args); });
  download->add_option("FILE", args->file, "the firmware image (CRC-32 in bytes 0 to 3)")
      ->required()
      ->type_name("FILE");
  // Only the layouts the boot memory has: a number past them names no capacity or page.
  AddNumberOption(*download, "--layout", args->layout, 0, fwjob::kEepromLayouts.size() - 1,
                  "boot-memory layout 0-8 (default 1)");
  AddNumberOption(*download, "--setting", args->setting, 0, 0xFF,
                  "device-setting byte for the boot header's flags (default 1)");
  download->add_flag("--page", args->page,
                     "write the inactive page and switch to it instead of erasing Page_0");
}

}  // namespace cli
