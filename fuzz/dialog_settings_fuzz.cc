// Any stored settings as the dialog (shell/pelirow_settings.h, CPelirowDlg) and the extension-unit
// component query (ovVidHidCls_XuCtrl_GetInfo) read them. The dialog shows the stored file name
// or nothing, never a name its buffer could not hold; what it shows it saves, and a dialog
// opened next shows the same. The component query asks about a path only when one fits. The
// Linux store's file text (platform/linux/settings_file.h) is read the same after it is written
// out again.
//
// Input: byte 0 bit 0 whether the rest is a Linux settings file (else the binary form below),
// bit 1 that the key cannot be opened, bit 2 that writes fail. The binary form is a list of
// values: a type byte (bit 0: a dword, else a string), a name byte (one of the names the
// program reads, or another), then four bytes of a dword or a two-byte length and the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devlib/base/library_mutex.h"
#include "devlib/ovvidhidcls.h"
#include "platform/hid.h"
#include "platform/ks.h"
#include "platform/linux/settings_file.h"
#include "platform/settings.h"
#include "platform/xu_component.h"
#include "shell/dialog_template.h"
#include "shell/dialog_view.h"
#include "shell/pelirow_dlg.h"
#include "shell/pelirow_settings.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

using port::settings_file::Value;
using port::settings_file::Values;

constexpr const char* kNames[] = {
    shell::kFileNameValue, shell::kLayoutValue, shell::kDeviceSettingValue,
    "Version Number",      "FileName Path",     "Other"};
// The dialog's buffer, its terminator included.
constexpr size_t kFileNameBufferBytes = 1024;

// One store whose every key holds the same values.
class FuzzedSettings final : public port::Settings {
 public:
  Values values;
  bool open_fails = false;
  bool writes_fail = false;

  std::unique_ptr<port::SettingsKey> OpenKey(std::string_view path) override {
    Check(port::SplitKeyPath(path).has_value());
    if (open_fails) return nullptr;
    return std::make_unique<Key>(*this);
  }

 private:
  class Key final : public port::SettingsKey {
   public:
    explicit Key(FuzzedSettings& store) : store_(store) {}
    std::optional<std::string> ReadString(std::string_view name) override {
      const auto* text = Find<std::string>(name);
      return text != nullptr ? std::optional(*text) : std::nullopt;
    }
    std::optional<uint32_t> ReadDword(std::string_view name) override {
      const auto* number = Find<uint32_t>(name);
      return number != nullptr ? std::optional(*number) : std::nullopt;
    }
    bool WriteString(std::string_view name, std::string_view value) override {
      return Write(name, std::string(value));
    }
    bool WriteDword(std::string_view name, uint32_t value) override { return Write(name, value); }

   private:
    template <typename T>
    const T* Find(std::string_view name) const {
      const auto value = store_.values.find(name);
      return value != store_.values.end() ? std::get_if<T>(&value->second) : nullptr;
    }
    bool Write(std::string_view name, Value value) {
      if (store_.writes_fail) return false;
      store_.values.insert_or_assign(std::string(name), std::move(value));
      return true;
    }
    FuzzedSettings& store_;
  };
};

class Component final : public port::XuComponentSystem {
 public:
  bool ServesUnitsItself() override { return false; }
  bool HasElevation() override { return true; }
  std::optional<uint32_t> ElevationType() override { return port::kElevationTypeDefault; }
  std::optional<bool> IsElevated() override { return false; }
  bool FileExists(const std::string& path) override {
    Check(!path.empty() && path.size() < 260);
    return path[0] == '/';
  }
  std::string ProgramDirectory() override { return {}; }
  port::ElevatedRun StartElevated(const std::string&, std::string_view, uint32_t) override {
    std::abort();
  }
  port::ComponentCall CallComponentExport(const std::string&, const char*) override {
    std::abort();
  }
};

// Shows texts; every question is cancelled.
class View final : public shell::DialogView {
 public:
  std::map<int, std::string> texts;

  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  int MessageBox(std::string_view, std::string_view, uint32_t) override { return port::kIdOk; }
  std::string GetControlText(int id) const override {
    const auto text = texts.find(id);
    return text != texts.end() ? text->second : std::string();
  }
  void SetControlText(int id, std::string_view text) override { texts[id] = text; }
  void EnableControl(int, bool) override {}
  void ShowControl(int, bool) override {}
  void SetControlFontPixels(int, int) override {}
  void SetControlBackground(int, std::optional<shell::Rgb>) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void SetIcon(int) override {}
  void Invalidate() override {}
  void SetTimer(uintptr_t, uint32_t) override {}
  void KillTimer(uintptr_t) override {}
  std::optional<std::string> AskOpenFile(const shell::FileFilter&) override { return {}; }
  std::optional<std::string> AskSaveFile(const shell::FileFilter&) override { return {}; }
  void EndDialog(int) override {}
  void PostQuitMessage() override {}
};

class NoHid final : public port::HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return {}; }
  std::unique_ptr<port::HidDevice> Open(std::string_view, port::HidOpenFlags) override {
    return nullptr;
  }
};

class NoKs final : public port::KsBackend {
 public:
  port::HResult EnumerateCategory(const port::Guid&, std::vector<port::KsMoniker>* out) override {
    out->clear();
    return port::kSFalse;
  }
  port::HResult BindFilter(const port::KsMoniker&, port::KsFilter** out) override {
    *out = nullptr;
    return port::kErrDeviceNotConnected;
  }
};

Values BinaryValues(std::span<const uint8_t> data) {
  Values values;
  size_t at = 0;
  const auto byte = [&] { return at < data.size() ? data[at++] : uint8_t{0}; };
  while (at < data.size()) {
    const uint8_t type = byte();
    std::string name = kNames[byte() % std::size(kNames)];
    if ((type & 1) != 0) {
      uint32_t number = 0;
      for (int i = 0; i < 4; ++i)
        number |= uint32_t{byte()} << (8 * i);
      values.insert_or_assign(std::move(name), number);
    } else {
      const size_t low = byte();
      const size_t length = std::min<size_t>(low | size_t{byte()} << 8, data.size() - at);
      values.insert_or_assign(std::move(name),
                              std::string(reinterpret_cast<const char*>(&data[at]), length));
      at += length;
    }
  }
  return values;
}

// The Linux store's form: what it reads, written out, reads the same.
Values FileValues(std::string_view text) {
  const port::settings_file::Contents contents = port::settings_file::Parse(text);
  const port::settings_file::Contents again =
      port::settings_file::Parse(port::settings_file::Serialize(contents.values));
  Check(!again.malformed && again.values == contents.values);
  return contents.values;
}

// Opens a dialog on the store and closes it with OK; the file name it showed.
std::string ShowAndClose() {
  View view;
  CPelirowDlg dialog;
  dialog.AttachView(&view);
  dialog.OnInitDialog();
  const std::string shown = view.GetControlText(shell::IDC_FILE_NAME);
  dialog.OnOK();
  dialog.OnDestroy();
  return shown;
}

struct Setup {
  Setup() {
    devlib::UsePrivateLibraryMutex();
    port::InstallSettings(&settings);
    port::InstallXuComponentSystem(&component);
    port::InstallHidBackend(&hid);
    port::InstallKsBackend(&ks);
  }
  FuzzedSettings settings;
  Component component;
  NoHid hid;
  NoKs ks;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const std::span<const uint8_t> rest = std::span(data, size).subspan(1);
  FuzzedSettings& settings = setup.settings;
  settings.values =
      (data[0] & 1) != 0
          ? FileValues(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()))
          : BinaryValues(rest);
  settings.open_fails = (data[0] & 2) != 0;
  settings.writes_fail = (data[0] & 4) != 0;

  uint32_t version = 0;
  devlib::ovVidHidCls_XuCtrl_GetInfo(&version);

  // A copy: closing the dialog stores the name again.
  std::optional<std::string> stored_name;
  if (const auto stored = settings.values.find(shell::kFileNameValue);
      stored != settings.values.end()) {
    if (const auto* text = std::get_if<std::string>(&stored->second)) stored_name = *text;
  }
  const std::string shown = ShowAndClose();
  Check(shown.size() < kFileNameBufferBytes && shown.find('\0') == std::string::npos);
  Check(shown.empty() || shown == stored_name);
  if (!settings.open_fails && !settings.writes_fail) {
    Check(settings.values.at(shell::kFileNameValue) == Value(shown) &&
          settings.values.at(shell::kLayoutValue) == Value(uint32_t{1}) &&
          settings.values.at(shell::kDeviceSettingValue) == Value(uint32_t{1}));
    Check(ShowAndClose() == shown);
  }
  return 0;
}
