// HID device access as the library uses the Windows HID class driver: interface paths, handles,
// attributes, capabilities, and feature / input / output report transfers whose buffers carry
// the report ID in byte 0. Backends translate; callers keep the Windows meanings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

enum class HidReportKind : uint8_t { kInput = 0, kOutput = 1, kFeature = 2 };

struct HidAttributes {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version_number = 0;
};

// Fields of HIDP_BUTTON_CAPS / HIDP_VALUE_CAPS that both kinds share. One capability stands for
// one usage or one usage range of one main item.
struct HidCapsCommon {
  uint8_t report_id = 0;  // 0 when the device uses no report IDs
  uint16_t usage_page = 0;
  bool is_range = false;
  uint16_t usage_min = 0;  // both the usage itself when !is_range
  uint16_t usage_max = 0;
  uint16_t data_index_min = 0;  // both the data index when !is_range
  uint16_t data_index_max = 0;
  uint16_t link_collection = 0;  // index of the innermost collection; 0 = the top-level one
  uint16_t link_usage_page = 0;
  uint16_t link_usage = 0;
  uint16_t bit_field = 0;  // the main item's data bits (bit 0 constant, 1 variable, 2 relative...)
  bool is_absolute = true;
  uint16_t report_count = 0;  // fields of the main item this capability covers
};

struct HidButtonCaps : HidCapsCommon {};

struct HidValueCaps : HidCapsCommon {
  uint16_t bit_size = 0;
  bool has_null = false;
  int32_t logical_min = 0;
  int32_t logical_max = 0;
  int32_t physical_min = 0;
  int32_t physical_max = 0;
  uint32_t units = 0;
  uint32_t units_exp = 0;
};

struct HidReportCaps {
  // Largest report of this kind in bytes, report ID byte included; 0 when there is none.
  uint16_t report_byte_length = 0;
  uint16_t data_indices = 0;
  std::vector<HidButtonCaps> buttons;
  std::vector<HidValueCaps> values;
};

// What HidP_GetCaps, HidP_GetButtonCaps and HidP_GetValueCaps give for one top-level collection.
struct HidCapabilities {
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  uint16_t link_collection_nodes = 0;
  std::array<HidReportCaps, 3> reports;  // indexed by HidReportKind

  HidReportCaps& operator[](HidReportKind kind) { return reports[static_cast<size_t>(kind)]; }
  const HidReportCaps& operator[](HidReportKind kind) const {
    return reports[static_cast<size_t>(kind)];
  }
};

// HidP_MaxUsageListLength: how many button usages one report of this kind can carry for the
// usage page (0 = every page).
size_t MaxUsageListLength(const HidCapabilities& caps, HidReportKind kind, uint16_t usage_page);

// A manual-reset event, as an overlapped read signals it.
class HidEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;
  virtual ~HidEvent() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // True when the event is signalled, or becomes so within timeout_ms.
  virtual bool Wait(uint32_t timeout_ms) = 0;
};

// An event with no operating-system object behind it; what the emulated and Linux backends use.
std::unique_ptr<HidEvent> MakeLocalHidEvent(bool signalled);

struct HidOpenFlags {
  bool read = false;
  bool write = false;
  bool exclusive = false;  // no sharing with other handles
  bool overlapped = false;
};

// One open HID interface. Report buffers: byte 0 is the report ID on the way in, and
// buffer.size() is the report's data bytes + 1. A get hands the buffer back filled from byte 0
// with what the device sent. Every call returns false when the device refused or is gone; a
// failed get leaves the buffer as it was.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual bool GetAttributes(HidAttributes& attributes) = 0;
  // False when the device's report descriptor cannot be had or parsed.
  virtual bool GetCapabilities(HidCapabilities& caps) = 0;
  virtual bool SetFeature(std::span<const uint8_t> report) = 0;
  virtual bool GetFeature(std::span<uint8_t> report) = 0;
  // Devices without input or output reports, and backends without these transfers, refuse them.
  virtual bool SetOutputReport(std::span<const uint8_t> /*report*/) { return false; }
  virtual bool GetInputReport(std::span<uint8_t> /*report*/) { return false; }
  // Starts one read of an input report into buffer and sets the event when it completes. The
  // buffer must stay alive until the event is set or CancelRead() has returned. False when the
  // read could not be started.
  virtual bool ReadOverlapped(std::span<uint8_t> /*buffer*/, HidEvent& /*event*/) { return false; }
  // Ends a pending read; afterwards its buffer is no longer written. Destroying the device
  // does the same.
  virtual void CancelRead() {}
  // The USB serial number string, UTF-8; empty when the device has none or it cannot be read.
  virtual std::string SerialNumber() { return {}; }
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Paths of the present HID interfaces, in an order that stays the same while nothing is
  // attached or removed.
  virtual std::vector<std::string> Enumerate() = 0;
  // Null (the invalid handle) when the path is gone or the access is refused.
  virtual std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags flags) = 0;
  // An event for ReadOverlapped (not named CreateEvent: that is a macro on Windows).
  virtual std::unique_ptr<HidEvent> MakeEvent(bool signalled) {
    return MakeLocalHidEvent(signalled);
  }
};

// The real HID interfaces of the build's operating system.
HidBackend& SystemHidBackend();

// Installs the process-wide backend; nullptr restores the system one. Not owned.
void InstallHidBackend(HidBackend* backend);
HidBackend& CurrentHidBackend();

// The library keeps devices and events as opaque handles: Release...() turns an owned object
// into one, Close...() destroys it again and ignores null.
inline void* ReleaseHidHandle(std::unique_ptr<HidDevice> device) {
  return device.release();
}
inline HidDevice* HidDeviceFromHandle(void* handle) {
  return static_cast<HidDevice*>(handle);
}
inline void CloseHidHandle(void* handle) {
  std::unique_ptr<HidDevice> owned(HidDeviceFromHandle(handle));
}
inline void* ReleaseHidEventHandle(std::unique_ptr<HidEvent> event) {
  return event.release();
}
inline HidEvent* HidEventFromHandle(void* handle) {
  return static_cast<HidEvent*>(handle);
}
inline void CloseHidEventHandle(void* handle) {
  std::unique_ptr<HidEvent> owned(HidEventFromHandle(handle));
}

}  // namespace port
