#include "platform/win32/usb_serial.h"

#include <windows.h>
// after windows.h
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>

#include "platform/win32/ansi_text.h"

namespace port::win32 {
namespace {

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return upper;
}

std::wstring DeviceId(DEVINST node) {
  ULONG length = 0;
  if (CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS || length == 0 || length > 1024)
    return {};
  std::wstring id(length + 1, L'\0');
  if (CM_Get_Device_IDW(node, id.data(), static_cast<ULONG>(id.size()), 0) != CR_SUCCESS) return {};
  id.resize(length);
  return id;
}

// The device node behind the interface path; false when the path names none.
bool InterfaceNode(std::u16string_view path, DEVINST* node) {
  const HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return false;
  const std::wstring wide(path.begin(), path.end());
  SP_DEVICE_INTERFACE_DATA interface_data{};
  interface_data.cbSize = sizeof interface_data;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  bool found = false;
  if (SetupDiOpenDeviceInterfaceW(set, wide.c_str(), 0, &interface_data)) {
    // The size query fills nothing else; the second call, with a buffer, gives the node.
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interface_data, nullptr, 0, &size, nullptr);
    if (size >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) && size <= 64 * 1024) {
      std::wstring buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1, L'\0');
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      found = SetupDiGetDeviceInterfaceDetailW(set, &interface_data, detail, size, nullptr, &info);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  if (found) *node = info.DevInst;
  return found;
}

}  // namespace

std::wstring SerialOfUsbDeviceId(std::wstring_view id) {
  const std::wstring upper = Upper(id);
  if (upper.rfind(L"USB\\", 0) != 0 || upper.find(L"&MI_") != std::wstring::npos) return {};
  const size_t last = id.rfind(L'\\');
  if (last == std::wstring_view::npos || last < 4) return {};
  const std::wstring_view instance = id.substr(last + 1);
  if (instance.empty() || instance.find(L'&') != std::wstring_view::npos) return {};
  return std::wstring(instance);
}

std::string UsbSerialOfInterface(std::u16string_view interface_path) {
  DEVINST node = 0;
  if (!InterfaceNode(interface_path, &node)) return {};
  std::wstring id = DeviceId(node);
  // A function of a composite device: the serial number belongs to its parent, the device.
  if (Upper(id).find(L"&MI_") != std::wstring::npos) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return {};
    id = DeviceId(parent);
  }
  return ToUtf8(SerialOfUsbDeviceId(id));
}

}  // namespace port::win32
