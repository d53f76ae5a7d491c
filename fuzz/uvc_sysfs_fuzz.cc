// Any text as the sysfs attributes the Linux video backend reads (platform/linux/uvc_enumerate.h,
// udev_device.h): a hex ID is taken exactly when it is one to four hex digits and then has their
// value; a decimal byte in its canonical form is taken with its value; a product name becomes
// well-formed UTF-16 that says the same where the text was valid UTF-8; and the device path made
// with the text as the USB device's name keeps its shape, so the library reads the VID and PID
// back from it.
//
// Input: bytes 0..4 the VID, PID and interface number for the path; the rest is the text.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "devlib/base/vid_pid.h"
#include "platform/linux/udev_device.h"
#include "platform/linux/uvc_enumerate.h"
#include "platform/utf8.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool IsSurrogate(char16_t unit, char16_t first) {
  return unit >= first && unit <= first + 0x3FF;
}

void CheckHex(const std::string& text) {
  const std::optional<uint16_t> value = port::ParseUsbHexAttribute(text.c_str());
  const std::string_view digits(text.c_str());  // as far as a C string goes
  const bool hex = !digits.empty() && digits.size() <= 4 &&
                   digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  Check(value.has_value() == hex);
  if (value) Check(*value == std::strtoul(text.c_str(), nullptr, 16));
}

void CheckDecimal(const std::string& text) {
  const std::optional<uint8_t> value = port::ParseDecimalByteAttribute(text.c_str());
  std::string_view digits(text.c_str());
  if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
  const bool canonical = !digits.empty() && digits.size() <= 3 &&
                         digits.find_first_not_of("0123456789") == std::string_view::npos &&
                         (digits.size() == 1 || digits[0] != '0');
  if (!canonical) return;
  const unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
  Check(value.has_value() == (number <= 0xFF));
  if (value) Check(*value == number);
}

void CheckName(const std::string& text) {
  const std::u16string name = port::Utf16FromSysfs(text);
  // Well-formed: every high surrogate is followed by a low one, and no low one stands alone.
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsSurrogate(name[i], 0xD800)) {
      Check(i + 1 < name.size() && IsSurrogate(name[i + 1], 0xDC00));
      ++i;
    } else {
      Check(!IsSurrogate(name[i], 0xDC00));
    }
  }
  std::u16string expected;
  std::string_view rest = text;
  while (!rest.empty()) {
    char32_t code = 0;
    const size_t length = port::DecodeUtf8(rest, &code);
    if (length == 0) return;  // not valid UTF-8: the replacements are the converter's business
    port::AppendUtf16(expected, code);
    rest.remove_prefix(length);
  }
  Check(name == expected);
}

void CheckPath(uint16_t vid, uint16_t pid, uint8_t interface, const std::string& usb_name) {
  std::u16string path = port::UvcDevicePath(vid, pid, interface, usb_name);
  Check(path.starts_with(u"\\\\?\\usb#vid_") && path.ends_with(u"}\\global"));
  Check(std::count(path.begin(), path.end(), u'#') == 3);
  path.push_back(u'\0');
  const devlib::VidPid ids = devlib::ParseVidPid(path);
  Check(ids.vid == vid && ids.pid == pid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 5, size - 5);
  CheckHex(text);
  CheckDecimal(text);
  CheckName(text);
  CheckPath(static_cast<uint16_t>(data[0] | data[1] << 8),
            static_cast<uint16_t>(data[2] | data[3] << 8), data[4], text);
  port::DeviceNodeNumber(text);
  return 0;
}
