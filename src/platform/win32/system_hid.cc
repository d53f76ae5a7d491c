// HID interfaces through SetupAPI's device-interface enumeration and the HID class driver.
#include <windows.h>
// after windows.h
#include <setupapi.h>

#include <algorithm>
#include <vector>

#include "platform/hid.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/hid_device.h"
#include "platform/win32/hid_headers.h"

namespace port {
namespace {

// Frees the list on every way out of the scope, including a return before anything was enumerated.
struct DeviceInfoList {
  HDEVINFO list;
  ~DeviceInfoList() {
    if (list != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(list);
  }
};

// The interface's path; empty when it cannot be read.
std::wstring InterfacePath(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& interface_data) {
  DWORD size = 0;
  // Asks only for the size: with no buffer this call is expected to fail, so its result is
  // ignored. If it sets no size, the 0 is caught by the next check.
  SetupDiGetDeviceInterfaceDetailW(list, &interface_data, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || size > 64 * 1024) return {};
  // DWORD elements keep the structure aligned.
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // The size of the fixed structure, not of the buffer; SetupAPI refuses the call with any other
  // value.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(list, &interface_data, detail, size, nullptr, nullptr))
    return {};
  // The characters that fit behind the header: with a size of 204 and DevicePath at offset 4, (204
  // - 4) / 2 = 100. This bounds the search for the terminator.
  const size_t max_chars =
      (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
  return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, max_chars));
}

class Win32HidBackend final : public HidBackend {
 public:
  std::vector<std::string> Enumerate() override {
    GUID hid_guid{};
    HidD_GetHidGuid(&hid_guid);
    const DeviceInfoList devices{
        SetupDiGetClassDevsW(&hid_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)};
    std::vector<std::string> paths;
    if (devices.list == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA interface_data{};
    // SetupAPI requires this before the first enumeration call.
    interface_data.cbSize = sizeof interface_data;
    // Ends at the first index that fails, normally the one past the last interface.
    for (DWORD i = 0;
         SetupDiEnumDeviceInterfaces(devices.list, nullptr, &hid_guid, i, &interface_data); ++i) {
      const std::wstring path = InterfacePath(devices.list, interface_data);
      // An interface whose path cannot be read is left out, and the rest are still listed.
      if (!path.empty()) paths.push_back(win32::ToAnsi(path));
    }
    return paths;
  }

  std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags flags) override {
    // Only a present HID interface: CreateFile would as readily open any file or device.
    const std::vector<std::string> present = Enumerate();
    // Compares byte for byte, so the path must be spelled as Enumerate returns it; a difference in
    // letter case alone is refused. The list is taken anew for each Open, so a device unplugged
    // since the caller's own enumeration is refused too.
    if (std::find(present.begin(), present.end(), path) == present.end()) return nullptr;
    const std::wstring wide = win32::ToWide(path);
    // With neither flag the access is 0, which still opens the device for queries but not for
    // reading or writing.
    const DWORD access = (flags.read ? GENERIC_READ : 0) | (flags.write ? GENERIC_WRITE : 0);
    // No sharing means the open fails while another handle has read or write access, and later
    // opens of that kind fail while this one lasts.
    const DWORD share = flags.exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE handle =
        CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                    flags.overlapped ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFile reports failure with this value, not with null. Past this point the device object
    // owns the handle.
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return win32::MakeHidDevice(handle, flags.overlapped);
  }
};

}  // namespace

// Created on first use and shared by all callers; the backend has no state of its own.
HidBackend& SystemHidBackend() {
  static Win32HidBackend backend;
  return backend;
}

}  // namespace port
