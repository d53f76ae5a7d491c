// `page get` and `page set LAYOUT PAGE`: which page of the boot memory is active, read from and
// written into the boot header of the device --device names, or of every attached device.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/job_history.h"
#include "cli/job_runner.h"
#include "cli/json_writer.h"
#include "cli/memory_protection.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/boot_memory.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/job_targets.h"

namespace cli {
namespace {

struct PageArgs {
  uint8_t layout = 0;
  uint8_t page = 0;
};

// The devices of the command, as a job takes them; empty after a refusal.
std::vector<int> Devices(const Context& context) {
  if (devlib::ovVidHidCls_GetDevCount() == 0) {
    context.Refuse("no device found");
    return {};
  }
  std::string refusal;
  std::optional<std::vector<int>> devices = fwjob::fwjob_JobDevices(JobTarget(context), &refusal);
  if (!devices) {
    context.Refuse(refusal);
    return {};
  }
  return std::move(*devices);
}

// One line or object per device; a lone device's page is printed bare, as before gangs.
void Print(const Context& context, const std::vector<std::pair<int, uint8_t>>& pages) {
  if (context.options.json) {
    JsonWriter json;
    if (pages.size() == 1) {
      json.BeginObject().Key("page").UInt(pages.front().second).EndObject();
    } else {
      json.BeginArray();
      for (const auto& [index, page] : pages)
        json.BeginObject().Key("index").Int(index).Key("page").UInt(page).EndObject();
      json.EndArray();
    }
    context.out << json.str() << '\n';
    return;
  }
  for (const auto& [index, page] : pages) {
    if (pages.size() > 1)
      context.out << "device " << index << ' ' << FormatIds(GetDeviceIds(index)) << ": ";
    context.out << int{page} << '\n';
  }
}

std::string OnDevice(int index, const std::string& message) {
  return "device " + std::to_string(index) + ": " + message;
}

int Get(Context& context) {
  const JobConnection connection;
  const std::vector<int> devices = Devices(context);
  if (devices.empty()) return kExitRefused;
  std::vector<std::pair<int, uint8_t>> pages;
  int status = kExitOk;
  for (const int index : devices) {
    const fwjob::FwDeviceScope scope(index, nullptr);
    std::optional<uint8_t> page;
    if (!fwjob::Fw_GetValidActivePage(&page)) {
      status = context.Fail(OnDevice(index, "cannot read the boot header"));
    } else if (!page) {
      // Byte 1 of a header without its signature selects nothing the chip would boot.
      status = context.Fail(OnDevice(index, "no valid page: the boot header has no signature"));
    } else {
      pages.emplace_back(index, *page);
    }
  }
  Print(context, pages);
  return status;
}

// Writes the header with the boot memory's protection lifted, and sets the protection again
// whatever the write did: the EEPROM's write-protect pin, or the flash's block protection,
// which the flash write's erase has lifted. Then reads it back: a write the memory ignored
// reports success.
int SetOn(const Context& context, int index, const PageArgs& args) {
  const fwjob::FwDeviceScope scope(index, nullptr);
  // Read with the jobs' retries: a failed read taken for the EEPROM would write a header there.
  const fwjob::FwBootSource source = fwjob::fwjob_ReadBootSource(index);
  if (source == fwjob::FwBootSource::kUnknown)
    return context.Fail(OnDevice(index, "cannot read the boot source"));
  const bool flash = source == fwjob::FwBootSource::kFlash;
  if (flash) {
    const bool written = fwjob::Fw_SetActivePageOf(true, args.layout, args.page);
    fwjob::FwFlash_Protect();
    if (!written) return context.Fail(OnDevice(index, "cannot write the boot header"));
  } else {
    devlib::WriteProtectLift lift(index);
    if (lift.lifted() != devlib::WriteProtectStep::kDone)
      return context.Fail(OnDevice(index, LiftFailure(lift.lifted())));
    const bool written = fwjob::Fw_SetActivePageOf(false, args.layout, args.page);
    int status = written ? kExitOk : context.Fail(OnDevice(index, "cannot write the boot header"));
    if (lift.Restore() != devlib::WriteProtectStep::kDone)
      status = context.Fail(OnDevice(index, RestoreFailure(lift.Restore())));
    if (status != kExitOk) return status;
  }
  uint8_t page = 0;
  if (!fwjob::Fw_GetActivePageOf(flash, &page))
    return context.Fail(OnDevice(index, "cannot read the boot header back"));
  if (page != args.page) {
    return context.Fail(
        OnDevice(index, "the boot header still selects page " + std::to_string(page)));
  }
  return kExitOk;
}

int Set(Context& context, const PageArgs& args) {
  if (!fwjob::kEepromLayouts[args.layout].TwoPages()) {
    return context.Refuse("layout " + std::to_string(args.layout) + " has a single page");
  }
  const JobConnection connection;
  const std::vector<int> devices = Devices(context);
  if (devices.empty()) return kExitRefused;
  int status = kExitOk;
  std::vector<std::pair<int, uint8_t>> pages;
  for (const int index : devices) {
    MemoryChange change(context, {"page set", "", ""}, index);
    if (change.Done(SetOn(context, index, args)) == kExitOk) {
      pages.emplace_back(index, args.page);
    } else {
      status = kExitFailed;
    }
  }
  if (context.options.json) Print(context, pages);
  return status;
}

}  // namespace

void SetUpPage(CLI::App& app, CommandSet& commands) {
  CLI::App* page = commands.AddGroup(
      app, "page", "the active page of the boot memory (--device N, else every device)");
  commands.AddCommand(*page, "get", "print the active page, 0 or 1 (per device for several)",
                      [](Context& context) { return Get(context); });

  auto set_args = std::make_shared<PageArgs>();
  CLI::App* set =
      commands.AddCommand(*page, "set", "make PAGE the active page of a two-page LAYOUT",
                          [set_args](Context& context) { return Set(context, *set_args); });
  AddNumberOption(*set, "LAYOUT", set_args->layout, 0, fwjob::kEepromLayouts.size() - 1,
                  "boot-memory layout 0-8 (two-page layouts: 0, 2, 4, 6, 7)")
      ->required();
  AddNumberOption(*set, "PAGE", set_args->page, 0, 1, "0 or 1")->required();
}

}  // namespace cli
