// `usb-string set TYPE TEXT`: one of the device's USB strings, where its generation keeps them.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/device_library.h"
#include "cli/job_history.h"
#include "cli/memory_protection.h"
#include "cli/utf16.h"
#include "devlib/ovvidhidcls.h"
#include "platform/code_page.h"

namespace cli {
namespace {

// What each generation's boot memory holds; others are left to the library to judge.
constexpr size_t kGen1MaxChars = 14;
constexpr size_t kGen2MaxChars = 31;

struct UsbStringArgs {
  int type = 0;
  std::string text;
};

std::optional<size_t> MaxChars(uint8_t gen) {
  if (gen == 1) return kGen1MaxChars;
  if (gen == 2) return kGen2MaxChars;
  if (gen == 5) return devlib::kPvc2MaxStringChars;
  return std::nullopt;
}

std::u16string ReadBack(int index, int type) {
  std::array<char16_t, devlib::kUsbStringChars> back{};
  if (devlib::ovVidHidCls_Dev_GetUsbString(index, type, back) != devlib::S_OK) return {};
  return std::u16string(back.data(), std::find(back.begin(), back.end(), u'\0'));
}

// A generation-2 chip keeps its strings in its boot EEPROM, which the library writes without
// lifting the write protection; a protected EEPROM takes the bytes and keeps none. So the
// protection is lifted here, as every EEPROM writer does, and the string read back.
int WriteGen2(Context& context, int index, int type, const std::u16string& text,
              const std::string& what, const std::function<bool()>& write) {
  std::string ansi(text.size(), '\0');
  port::CurrentCodePage().FromUtf16(text, ansi);
  std::u16string representable(text.size(), u'\0');
  port::CurrentCodePage().ToUtf16(ansi, representable);
  if (representable != text) return context.Refuse("TEXT has characters the ANSI code page lacks");

  devlib::WriteProtectLift lift(index);
  if (lift.lifted() != devlib::WriteProtectStep::kDone)
    return context.Fail(LiftFailure(lift.lifted()));
  const bool written = write();
  if (lift.Restore() != devlib::WriteProtectStep::kDone)
    return context.Fail(RestoreFailure(lift.Restore()));
  if (!written) return context.Fail("cannot " + what);
  if (ReadBack(index, type) != text)
    return context.Fail("cannot " + what + " (the boot memory does not read back the new text)");
  return kExitOk;
}

std::string MemoryOfStrings(int gen) {
  return gen == 5 ? "flash" : gen == 2 ? "eeprom" : "";
}

int Set(Context& context, const UsbStringArgs& args) {
  const std::optional<std::u16string> text = Utf16FromUtf8(args.text);
  if (!text || text->find(u'\0') != std::u16string::npos)
    return context.Refuse("TEXT must be UTF-8 text without NUL characters");
  const LibraryConnection library;
  const std::optional<DeviceInfo> device = AddressedDevice(context, library);
  if (!device) return kExitRefused;
  if (const std::optional<size_t> max = MaxChars(device->gen); max && text->size() > *max) {
    return context.Refuse("TEXT has " + std::to_string(text->size()) +
                          " characters; a generation-" + std::to_string(device->gen) +
                          " chip keeps at most " + std::to_string(*max));
  }

  const std::string what = "write USB string " + std::to_string(args.type);
  const auto write = [&] {
    return devlib::ovVidHidCls_Dev_SetUsbString(device->index, args.type, *text) == devlib::S_OK;
  };
  // A generation-5 chip keeps its strings in the flash, a generation-2 one in its EEPROM.
  MemoryChange change(context, {"usb-string set", "", MemoryOfStrings(device->gen)}, device->index);
  if (device->gen == 5) {
    return change.Done(WithFlashProtectionLifted(
        context, device->index, what + " (the flash did not read back what was written)", write));
  }
  if (device->gen == 2) {
    return change.Done(WriteGen2(context, device->index, args.type, *text, what, write));
  }
  return change.Done(write() ? kExitOk : context.Fail("cannot " + what));
}

}  // namespace

void SetUpUsbString(CLI::App& app, CommandSet& commands) {
  CLI::App* group = commands.AddGroup(app, "usb-string", "the device's USB string descriptors");
  auto args = std::make_shared<UsbStringArgs>();
  CLI::App* set = commands.AddCommand(*group, "set", "replace the text of USB string TYPE",
                                      [args](Context& context) { return Set(context, *args); });
  AddNumberOption(*set, "TYPE", args->type, 0, 2, "string type 0, 1 or 2")->required();
  set->add_option("TEXT", args->text, "the new text (UTF-8)")->required()->type_name("TEXT");
}

}  // namespace cli
