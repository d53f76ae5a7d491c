// Any bytes as the file `pelirow settings set` reads: the flat JSON reader (cli/json_reader.h)
// and the settings record it fills (cli/dev_settings_json.h). What the reader accepts is written
// back by the JSON writer and read again unchanged; a file the settings refuse leaves the record
// as it was, with a message; one they accept gives a record that `settings get --json` prints
// in a form that sets the same record again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/dev_settings_json.h"
#include "cli/json_reader.h"
#include "cli/json_writer.h"
#include "devlib/storage/pvc2_records.h"
#include "platform/code_page.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Same(const cli::JsonMember& a, const cli::JsonMember& b) {
  return a.key == b.key && a.kind == b.kind && a.text == b.text && a.negative == b.negative &&
         a.magnitude == b.magnitude;
}

void CheckReader(std::string_view text) {
  std::string error;
  const std::optional<std::vector<cli::JsonMember>> members =
      cli::ParseFlatJsonObject(text, &error);
  if (!members) {
    Check(error.starts_with("line "));
    return;
  }
  std::set<std::string> keys;
  std::string written = "{";
  for (const cli::JsonMember& member : *members) {
    Check(keys.insert(member.key).second);
    written += cli::JsonQuote(member.key) + ":";
    if (member.kind == cli::JsonMember::Kind::kString) {
      written += cli::JsonQuote(member.text);
    } else {
      written += (member.negative ? "-" : "") + std::to_string(member.magnitude);
    }
    written += ",";
  }
  if (written.size() > 1) written.pop_back();
  written += "}";
  const std::optional<std::vector<cli::JsonMember>> again =
      cli::ParseFlatJsonObject(written, &error);
  Check(again && again->size() == members->size());
  for (size_t i = 0; i < members->size(); ++i)
    Check(Same((*members)[i], (*again)[i]));
}

// A generation-5 device as `settings get` finds it.
devlib::DevSettings Device() {
  devlib::DevSettings settings{};
  std::strcpy(settings.ChipName, "VX3100");
  settings.ChipGen = 5;
  settings.ChipKind = 1;
  settings.Vid = 0x1209;
  settings.Pid = 0x0001;
  settings.FwVersion = 0x0102;
  std::strcpy(settings.String0, "English");
  std::strcpy(settings.String1, "Orvex");
  std::strcpy(settings.String2, "Pelirow Bridge \xE9");
  settings.SettingBytes[3] = 0x5A;
  return settings;
}

bool Equal(const devlib::DevSettings& a, const devlib::DevSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool kInstalled = (port::InstallCodePage(&port::Windows1252()), true);
  (void)kInstalled;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckReader(text);

  const devlib::DevSettings device = Device();
  devlib::DevSettings settings = device;
  std::string error;
  if (!cli::ApplyDevSettingsJson(text, &settings, &error)) {
    Check(!error.empty() && Equal(settings, device));
    return 0;
  }
  Check(std::string_view(settings.ChipName) == "VX3100" && settings.ChipGen == 5 &&
        settings.ChipKind == 1);
  const std::string printed = cli::DevSettingsJson(settings);
  devlib::DevSettings again = device;
  Check(cli::ApplyDevSettingsJson(printed, &again, &error) && Equal(again, settings));
  cli::DevSettingsText(settings);
  return 0;
}
