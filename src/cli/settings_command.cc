// `settings get` and `settings set FILE`: the settings record of a generation-5 chip, as JSON
// or `key: value` lines, and a JSON file of the same keys written back into its flash.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/dev_settings_json.h"
#include "cli/device_library.h"
#include "cli/gen5_device.h"
#include "cli/job_history.h"
#include "cli/memory_protection.h"
#include "devlib/ovvidhidcls.h"
#include "platform/file_io.h"

namespace cli {
namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;

struct SettingsArgs {
  bool json = false;
  std::string file;
};

// The addressed device's record; the exit status after a message when there is none.
int ReadSettings(const Context& context, const LibraryConnection& library, int* index,
                 devlib::DevSettings* settings) {
  const std::optional<DeviceInfo> device = Gen5Device(context, library, "settings");
  if (!device) return kExitRefused;
  *index = device->index;
  if (!devlib::ovVidHidCls_GetDevSettings(device->index, settings))
    return context.Fail(std::string(kNoConfiguration));
  return kExitOk;
}

int Get(Context& context, const SettingsArgs& args) {
  const LibraryConnection library;
  int index = 0;
  devlib::DevSettings settings{};
  if (const int status = ReadSettings(context, library, &index, &settings); status != kExitOk)
    return status;
  if (args.json || context.options.json) {
    context.out << DevSettingsJson(settings) << '\n';
  } else {
    context.out << DevSettingsText(settings);
  }
  return kExitOk;
}

int Set(Context& context, const SettingsArgs& args) {
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes =
      port::ReadInputFile(args.file, kMaxFileBytes, "no settings file is that large", &error);
  if (!bytes) return context.Refuse(error);
  const LibraryConnection library;
  // Keys the file leaves out keep the device's values.
  int index = 0;
  devlib::DevSettings settings{};
  if (const int status = ReadSettings(context, library, &index, &settings); status != kExitOk)
    return status;
  const std::string_view json(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!ApplyDevSettingsJson(json, &settings, &error))
    return context.Refuse(args.file + ": " + error);

  MemoryChange change(context, {"settings set", args.file, "flash"}, index);
  return change.Done(WithFlashProtectionLifted(
      context, index, "store the settings (the flash did not read back what was written)",
      [&] { return devlib::ovVidHidCls_SetDevSettings(index, &settings) == 1; }));
}

}  // namespace

void SetUpSettings(CLI::App& app, CommandSet& commands) {
  CLI::App* settings =
      commands.AddGroup(app, "settings", "the settings record of a generation-5 chip");

  auto get_args = std::make_shared<SettingsArgs>();
  CLI::App* get = commands.AddCommand(
      *settings, "get", "show the record: chip, IDs, version, strings and setting values",
      [get_args](Context& context) { return Get(context, *get_args); });
  get->add_flag("--json", get_args->json, "one JSON object, the form `settings set` takes");

  auto set_args = std::make_shared<SettingsArgs>();
  CLI::App* set = commands.AddCommand(
      *settings, "set",
      "write the values of a JSON object (keys as `settings get --json` prints them; keys left "
      "out keep their values) into the device's configuration",
      [set_args](Context& context) { return Set(context, *set_args); });
  set->add_option("FILE", set_args->file, "the JSON file")->required()->type_name("FILE");
}

}  // namespace cli
