// `page get` and `page set LAYOUT PAGE`: which page of device 0's boot memory is active, read
// from and written into its boot header.
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/job_connection.h"
#include "cli/json_writer.h"
#include "fwjob/active_page.h"
#include "fwjob/boot_source.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/fw_flash.h"
#include "fwjob/write_protect.h"

namespace cli {
namespace {

struct PageArgs {
  uint8_t layout = 0;
  uint8_t page = 0;
};

void Print(const Context& context, uint8_t page) {
  if (context.options.json) {
    JsonWriter json;
    json.BeginObject().Key("page").UInt(page).EndObject();
    context.out << json.str() << '\n';
  } else {
    context.out << int{page} << '\n';
  }
}

int Get(Context& context) {
  if (!AddressesDeviceZero(context, "page")) return kExitRefused;
  const JobConnection connection;
  if (!connection.open()) return context.Refuse("no device found");
  uint8_t page = 0;
  if (!Fw_GetActivePage(&page)) return context.Fail("cannot read the boot header");
  Print(context, page);
  return kExitOk;
}

// Writes the header with the boot memory's protection lifted, and sets the protection again
// whatever the write did: the EEPROM's write-protect pin, or the flash's block protection,
// which the flash write's erase has lifted.
int WriteHeader(const Context& context, const PageArgs& args) {
  if (fwjob_BootsFromFlash()) {
    const bool written = Fw_SetActivePage(args.layout, args.page);
    FwFlash_Protect();
    return written ? kExitOk : context.Fail("cannot write the boot header");
  }
  if (!fwjob_HoldWriteProtect()) {
    return context.Fail("cannot lift the write protection (GPIO registers 0x84, 0x80)");
  }
  const bool written = Fw_SetActivePage(args.layout, args.page);
  const std::optional<std::string> restore_failed = fwjob_ReleaseWriteProtect();
  int status = written ? kExitOk : context.Fail("cannot write the boot header");
  if (restore_failed) {
    status = context.Fail(*restore_failed + " (the write protection is not set again)");
  }
  return status;
}

int Set(Context& context, const PageArgs& args) {
  if (!kEepromLayouts[args.layout].TwoPages()) {
    return context.Refuse("layout " + std::to_string(args.layout) + " has a single page");
  }
  if (!AddressesDeviceZero(context, "page")) return kExitRefused;
  const JobConnection connection;
  if (!connection.open()) return context.Refuse("no device found");
  const int status = WriteHeader(context, args);
  if (status != kExitOk) return status;
  // A write the memory ignored (still protected) reports success; only a read shows it.
  uint8_t page = 0;
  if (!Fw_GetActivePage(&page)) return context.Fail("cannot read the boot header back");
  if (page != args.page) {
    return context.Fail("the boot header still selects page " + std::to_string(page));
  }
  if (context.options.json) Print(context, page);
  return kExitOk;
}

void SetUpPage(CLI::App& app, CommandSet& commands) {
  CLI::App* page = commands.AddGroup(app, "page", "the active page of device 0's boot memory");
  commands.AddCommand(*page, "get", "print the active page, 0 or 1",
                      [](Context& context) { return Get(context); });

  auto set_args = std::make_shared<PageArgs>();
  CLI::App* set =
      commands.AddCommand(*page, "set", "make PAGE the active page of a two-page LAYOUT",
                          [set_args](Context& context) { return Set(context, *set_args); });
  AddNumberOption(*set, "LAYOUT", set_args->layout, 0, kEepromLayouts.size() - 1,
                  "boot-memory layout 0-8 (two-page layouts: 0, 2, 4, 6, 7)")
      ->required();
  AddNumberOption(*set, "PAGE", set_args->page, 0, 1, "0 or 1")->required();
}

[[maybe_unused]] const bool kRegistered = RegisterCommand("page", &SetUpPage);

}  // namespace
}  // namespace cli
