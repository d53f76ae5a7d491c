/*
 * Turns a device broadcast into a DeviceChange through successive filters: the event, the header's
 * device type, the size and then the interface class. The order matters because the wider
 * structure may be read only after the header has shown its type and size. The class GUIDs are
 * function statics, so each call returns a reference to the same object.
 */
#include "platform/win32/device_broadcast.h"

#include <dbt.h>

#include <cstddef>
#include <cwchar>
#include <string>

#include "platform/ks.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/ks_headers.h"

namespace port::win32 {

const GUID& HidInterfaceClass() {
  // GUID_DEVINTERFACE_HID
  static const GUID guid = {
      0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  return guid;
}

const GUID& VideoInterfaceClass() {
  // KSCATEGORY_VIDEO: every video capture filter's interface, UVC or a vendor driver's.
  static const GUID guid = {
      0x6994AD05, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
  return guid;
}

const GUID& BdaReceiverInterfaceClass() {
  static const GUID guid = ToGuid(kCategoryBdaReceiver);
  return guid;
}

std::optional<DeviceChange> DeviceChangeFromBroadcast(WPARAM event, LPARAM data) {
  DeviceChange change;
  if (event == DBT_DEVICEARRIVAL) {
    change.action = DeviceChangeAction::kArrival;
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    change.action = DeviceChangeAction::kRemoval;
  } else {
    return std::nullopt;
  }
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
    return std::nullopt;
  constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  // A broadcast no longer than the fixed part has no name, and the subtraction below would wrap if
  // it were shorter.
  if (header->dbch_size <= kNameOffset) return std::nullopt;
  const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  if (device->dbcc_classguid == HidInterfaceClass()) {
    change.subsystem = "hid";
  } else if (device->dbcc_classguid == VideoInterfaceClass()) {
    change.subsystem = "video";
  } else if (device->dbcc_classguid == BdaReceiverInterfaceClass()) {
    change.subsystem = "bda";
  } else {
    return std::nullopt;
  }
  // The size bounds the name: a sender need not terminate it.
  const size_t max_chars = (header->dbch_size - kNameOffset) / sizeof(wchar_t);
  // A size of 48 with the name at offset 28 leaves 20 bytes, so at most 10 characters are scanned.
  change.node = ToAnsi(std::wstring_view(device->dbcc_name, wcsnlen(device->dbcc_name, max_chars)));
  // Also drops a path that ToAnsi could not convert.
  if (change.node.empty()) return std::nullopt;
  return change;
}

}  // namespace port::win32
