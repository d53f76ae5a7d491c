// HID device access: finds the bridges among the HID interfaces by their feature reports, keeps
// the library's open handles, and moves feature reports. It knows nothing of what they mean.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devlib/base/library_state.h"
#include "platform/hid.h"

namespace devlib {

inline constexpr size_t kMaxHidDevices = 24;
inline constexpr size_t kHidPathChars = 260;     // 259 characters and the terminator
inline constexpr size_t kHidMaxReportData = 64;  // data bytes after the report ID
// How long an overlapped read waits for its input report before it is cancelled.
inline constexpr uint32_t kHidReadTimeoutMs = 1000;

inline constexpr uint32_t kHidpStatusSuccess = 0x00110000;

// The feature reports that make an interface a bridge.
inline constexpr uint8_t kHidReportCommand = 0x87;
inline constexpr uint8_t kHidReportData = 0x93;

// What HidP_GetCaps gives for one report kind.
struct HidReportCounts {
  uint16_t ReportByteLength = 0;
  uint16_t NumberButtonCaps = 0;
  uint16_t NumberValueCaps = 0;
  uint16_t NumberDataIndices = 0;
};

// HIDP_CAPS: the top-level collection and, per report kind, its sizes.
struct HidCaps {
  uint16_t Usage = 0;
  uint16_t UsagePage = 0;
  uint16_t NumberLinkCollectionNodes = 0;
  std::array<HidReportCounts, 3> Reports{};  // indexed by port::HidReportKind

  const HidReportCounts& operator[](port::HidReportKind kind) const {
    return Reports[static_cast<size_t>(kind)];
  }
};

struct HidButtonView {
  uint32_t UsageMin = 0;
  uint32_t UsageMax = 0;
  uint32_t MaxUsageLength = 0;
  uint16_t* Usages = nullptr;  // never filled here
};

struct HidValueView {
  uint16_t Usage = 0;
  uint16_t Reserved = 0;
  uint32_t Value = 0;
  int32_t ScaledValue = 0;
};

// HIDP_DATA-like item: one per button capability, one per value usage.
struct HidDataItem {
  uint8_t IsButtonData = 0;
  uint8_t Reserved = 0;
  uint16_t UsagePage = 0;
  uint32_t Status = 0;
  uint32_t ReportID = 0;
  uint8_t IsDataSet = 0;
  std::variant<HidButtonView, HidValueView> View;
};

// Buffers and capabilities of one report kind of one interface.
struct HidReportInfo {
  std::vector<uint8_t> ReportBuffer;  // zeroed, the kind's report byte length
  std::vector<HidDataItem> DataItems;
  uint32_t DataItemCount = 0;
  std::vector<port::HidButtonCaps> ButtonCaps;
  std::vector<port::HidValueCaps> ValueCaps;
};

// One HID interface as the search examines it. Move-only: it owns its handle.
struct HidDeviceRecord {
  std::optional<std::string> DevicePath;
  std::unique_ptr<port::HidDevice> Handle;  // null: closed
  bool OpenedForRead = false;
  bool OpenedForWrite = false;
  bool OpenedOverlapped = false;
  bool OpenedExclusive = false;
  std::optional<port::HidCapabilities> PreparsedData;
  HidCaps Caps;
  port::HidAttributes Attributes;
  HidReportInfo Input;
  HidReportInfo Output;
  HidReportInfo Feature;
};

// The library's open HID devices. Handles and events are opaque (platform/hid.h).
struct HidHandleSet {
  uint32_t Count = 0;
  std::array<void*, kMaxHidDevices> Handle{};
  std::array<std::array<char, kHidPathChars>, kMaxHidDevices> DevicePath{};
  std::array<void*, kMaxHidDevices> Event{};  // null when the slot has none
};

// The set the library's initialisation fills and its close empties.
extern HidHandleSet g_hid_handle_set;

// HIDD_ATTRIBUTES.
struct HiddAttributes {
  uint32_t Size = 0;
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  uint16_t VersionNumber = 0;
};
static_assert(sizeof(HiddAttributes) == 12);

// Searches every HID interface and moves the bridges, still open, into records (which the
// caller passes empty). True when at least one was found.
// Bridges past the first kMaxHidDevices are closed again and counted in *passedOver.
bool hiddev_FindDevices(std::span<HidDeviceRecord, kMaxHidDevices> records,
                        int* passedOver = nullptr);
bool hiddev_Open(std::string_view path, bool read, bool write, bool overlapped, bool exclusive,
                 HidDeviceRecord& record);
bool hiddev_FillInfo(HidDeviceRecord& record);
void hiddev_Close(HidDeviceRecord& record);
void hiddev_CloseArray(std::span<HidDeviceRecord> records);

// Open every bridge into the set; the result is the new Count.
int hiddev_OpenAll(HidHandleSet* set);
int hiddev_OpenAllOverlapped(HidHandleSet* set);
void* hiddev_OpenFirst();
void* hiddev_OpenFirstOverlapped();
void hiddev_CloseAll(HidHandleSet* set);
void hiddev_CloseHandle(void* handle);
bool hiddev_GetAttributes(void* handle, HiddAttributes* result);

// Report transfers of n = data.size() bytes, at most kHidMaxReportData: the report on the wire
// is the ID and n bytes. A get hands back the buffer from the ID's position on. 1 or 0; a failed
// get leaves destination as it was.
int hiddev_GetFeature(void* handle, uint8_t report_id, std::span<uint8_t> destination);
int hiddev_SetFeature(void* handle, uint8_t report_id, std::span<const uint8_t> source);
int hiddev_GetInputReport(void* handle, uint8_t report_id, std::span<uint8_t> destination);
int hiddev_SetOutputReport(void* handle, uint8_t report_id, std::span<const uint8_t> source);

// One read of an input report, waiting at most kHidReadTimeoutMs. A read that has not completed
// by then is cancelled before the call returns false, so buffer is never written afterwards.
bool hiddev_ReadOverlapped(void* handle, void* event, std::span<uint8_t> buffer);

// The HID step of library initialisation: opens the bridges into g_hid_handle_set and the
// device table. 1 when at least one was found.
int hiddev_Discover();

// The interface path of a handle of the set; false for another handle. Asks the device nothing.
bool hiddev_Path(void* handle, std::u16string* path);
// The interface's path and its USB serial number, for a handle of g_hid_handle_set.
bool hiddev_Identity(void* handle, DeviceIdentity* identity);
// The interface's VID and PID, from its attributes: a HID path need not carry them.
bool hiddev_UsbIds(void* handle, uint16_t* vid, uint16_t* pid);

}  // namespace devlib
