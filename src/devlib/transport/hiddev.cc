#include "devlib/transport/hiddev.h"

#include <algorithm>
#include <utility>

#include "devlib/base/library_state.h"
#include "devlib/base/log.h"

namespace devlib {

constinit HidHandleSet g_hid_handle_set{};

namespace {

// A bridge offers the command and data feature reports and little else: one to three feature
// items, two of them value items with the report IDs 0x87 and 0x93.
bool IsBridge(const HidDeviceRecord& record) {
  const HidReportInfo& feature = record.Feature;
  if (feature.DataItemCount < 1 || feature.DataItemCount > 3) return false;
  bool command = false;
  bool data = false;
  const size_t scanned = std::min<size_t>(feature.DataItemCount, feature.ValueCaps.size());
  for (size_t i = 0; i < scanned; ++i) {
    command = command || feature.ValueCaps[i].report_id == kHidReportCommand;
    data = data || feature.ValueCaps[i].report_id == kHidReportData;
  }
  return command && data;
}

void StorePath(std::array<char, kHidPathChars>& slot, const std::string& path) {
  slot.fill('\0');
  std::copy_n(path.begin(), std::min(path.size(), kHidPathChars - 1), slot.begin());
}

// Opens every bridge for reading and writing into the set. The search's query-only handles are
// all closed again before this returns.
int OpenAllInto(HidHandleSet* set, bool overlapped) {
  if (set == nullptr) return 0;
  std::array<HidDeviceRecord, kMaxHidDevices> records;
  if (!hiddev_FindDevices(records, &g_library.unused_devices)) return 0;

  port::HidBackend& backend = port::CurrentHidBackend();
  set->Count = 0;
  for (HidDeviceRecord& record : records) {
    if (!record.DevicePath) continue;
    std::unique_ptr<port::HidDevice> device =
        backend.Open(*record.DevicePath, {.read = true, .write = true, .overlapped = overlapped});
    if (device == nullptr) continue;
    const uint32_t slot = set->Count;
    if (overlapped) {
      // Windows names each event "Orvex Hid Device Event Array No.<slot>"; the port's events are
      // private to this process, so the name has nothing to refer to.
      set->Event[slot] = port::ReleaseHidEventHandle(backend.MakeEvent(true));
    } else {
      StorePath(set->DevicePath[slot], *record.DevicePath);
      set->Event[slot] = nullptr;
    }
    set->Handle[slot] = port::ReleaseHidHandle(std::move(device));
    ++set->Count;
  }
  hiddev_CloseArray(records);
  return static_cast<int>(set->Count);
}

void* OpenFirst(bool overlapped) {
  std::array<HidDeviceRecord, kMaxHidDevices> records;
  if (!hiddev_FindDevices(records)) return nullptr;
  std::unique_ptr<port::HidDevice> device = port::CurrentHidBackend().Open(
      *records[0].DevicePath, {.read = true, .write = true, .overlapped = overlapped});
  hiddev_CloseArray(records);
  return port::ReleaseHidHandle(std::move(device));
}

using SetTransfer = bool (port::HidDevice::*)(std::span<const uint8_t>);
using GetTransfer = bool (port::HidDevice::*)(std::span<uint8_t>);

// Transfers go through a buffer on the stack: nothing is allocated per report.
int SetReport(void* handle, uint8_t report_id, std::span<const uint8_t> source,
              SetTransfer transfer) {
  if (handle == nullptr || source.size() > kHidMaxReportData) return 0;
  std::array<uint8_t, kHidMaxReportData + 1> buffer{};
  buffer[0] = report_id;
  std::copy(source.begin(), source.end(), buffer.begin() + 1);
  port::HidDevice* device = port::HidDeviceFromHandle(handle);
  return (device->*transfer)(std::span(buffer).first(source.size() + 1)) ? 1 : 0;
}

int GetReport(void* handle, uint8_t report_id, std::span<uint8_t> destination,
              GetTransfer transfer) {
  if (handle == nullptr || destination.size() > kHidMaxReportData) return 0;
  std::array<uint8_t, kHidMaxReportData + 1> buffer{};
  buffer[0] = report_id;
  port::HidDevice* device = port::HidDeviceFromHandle(handle);
  if (!(device->*transfer)(std::span(buffer).first(destination.size() + 1))) return 0;
  std::copy_n(buffer.begin(), destination.size(), destination.begin());
  return 1;
}

}  // namespace

bool hiddev_FindDevices(std::span<HidDeviceRecord, kMaxHidDevices> records, int* passedOver) {
  size_t retained = 0;
  for (const std::string& path : port::CurrentHidBackend().Enumerate()) {
    HidDeviceRecord record;
    if (!hiddev_Open(path, false, false, false, false, record)) continue;
    const bool bridge = IsBridge(record);
    if (bridge && retained < kMaxHidDevices) {
      records[retained++] = std::move(record);
      continue;
    }
    if (bridge && passedOver != nullptr) ++*passedOver;
    hiddev_Close(record);
  }
  return records[0].Handle != nullptr;
}

int hiddev_OpenAll(HidHandleSet* set) {
  return OpenAllInto(set, false);
}

int hiddev_OpenAllOverlapped(HidHandleSet* set) {
  return OpenAllInto(set, true);
}

void* hiddev_OpenFirst() {
  return OpenFirst(false);
}

void* hiddev_OpenFirstOverlapped() {
  return OpenFirst(true);
}

void hiddev_CloseAll(HidHandleSet* set) {
  if (set == nullptr || set->Count > kMaxHidDevices) return;
  for (uint32_t i = 0; i < set->Count; ++i) {
    if (set->Event[i] != nullptr) {
      port::HidEventFromHandle(set->Event[i])->Reset();
      port::CloseHidEventHandle(set->Event[i]);
      set->Event[i] = nullptr;
    }
    if (set->Handle[i] != nullptr) {
      port::CloseHidHandle(set->Handle[i]);
      set->Handle[i] = nullptr;
    }
  }
  set->Count = 0;
}

void hiddev_CloseHandle(void* handle) {
  if (handle != nullptr) port::CloseHidHandle(handle);
}

bool hiddev_GetAttributes(void* handle, HiddAttributes* result) {
  if (result == nullptr) return false;
  *result = HiddAttributes{};
  if (handle == nullptr) return false;
  port::HidAttributes attributes;
  if (!port::HidDeviceFromHandle(handle)->GetAttributes(attributes)) return false;
  *result = {.Size = sizeof(HiddAttributes),
             .VendorID = attributes.vendor_id,
             .ProductID = attributes.product_id,
             .VersionNumber = attributes.version_number};
  return true;
}

int hiddev_GetFeature(void* handle, uint8_t report_id, std::span<uint8_t> destination) {
  return GetReport(handle, report_id, destination, &port::HidDevice::GetFeature);
}

int hiddev_SetFeature(void* handle, uint8_t report_id, std::span<const uint8_t> source) {
  return SetReport(handle, report_id, source, &port::HidDevice::SetFeature);
}

int hiddev_GetInputReport(void* handle, uint8_t report_id, std::span<uint8_t> destination) {
  return GetReport(handle, report_id, destination, &port::HidDevice::GetInputReport);
}

int hiddev_SetOutputReport(void* handle, uint8_t report_id, std::span<const uint8_t> source) {
  return SetReport(handle, report_id, source, &port::HidDevice::SetOutputReport);
}

bool hiddev_ReadOverlapped(void* handle, void* event, std::span<uint8_t> buffer) {
  if (handle == nullptr || event == nullptr) return false;
  port::HidDevice* device = port::HidDeviceFromHandle(handle);
  port::HidEvent* done = port::HidEventFromHandle(event);
  done->Reset();
  // A read that could not start would never signal: waiting for it would only lose time.
  if (!device->ReadOverlapped(buffer, *done)) return false;
  if (done->Wait(kHidReadTimeoutMs)) return true;
  device->CancelRead();
  return false;
}

bool hiddev_Path(void* handle, std::u16string* out) {
  if (handle == nullptr) return false;
  for (size_t i = 0; i < g_hid_handle_set.Count && i < kMaxHidDevices; ++i) {
    if (g_hid_handle_set.Handle[i] != handle) continue;
    const auto& path = g_hid_handle_set.DevicePath[i];
    const auto end = std::find(path.begin(), path.end(), '\0');
    // Interface paths are ASCII on every system.
    out->assign(path.begin(), end);
    return true;
  }
  return false;
}

bool hiddev_Identity(void* handle, DeviceIdentity* identity) {
  if (!hiddev_Path(handle, &identity->path)) return false;
  identity->serial = port::HidDeviceFromHandle(handle)->SerialNumber();
  return true;
}

bool hiddev_UsbIds(void* handle, uint16_t* vid, uint16_t* pid) {
  HiddAttributes attributes;
  if (!hiddev_GetAttributes(handle, &attributes)) return false;
  *vid = attributes.VendorID;
  *pid = attributes.ProductID;
  return true;
}

int hiddev_Discover() {
  const int count = hiddev_OpenAll(&g_hid_handle_set);
  g_library.device_count = count;
  if (count < 1) {
    Log("No found HID Device.");
    return 0;
  }
  g_library.device_kind = DeviceKind::HidClass;
  for (int i = 0; i < count; ++i) {
    DeviceEntry& entry = g_library.devices[static_cast<size_t>(i)];
    entry.Handle = g_hid_handle_set.Handle[static_cast<size_t>(i)];
    entry.XuVariant = 0;
  }
  return 1;
}

}  // namespace devlib
