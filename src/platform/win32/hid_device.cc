/*
 * Serves HID requests on one open handle, by one of two routes chosen at construction. A handle
 * opened for overlapped use gets an OverlappedReader, and the presence of that reader then decides
 * how reports travel: Send and Receive issue the IOCTL themselves and wait with a time limit,
 * where otherwise they call the hid.dll function. Attributes, capabilities and the serial number
 * go through hid.dll either way. Capabilities are copied out of the preparsed data into the port's
 * own structures, so nothing of that data outlives the call.
 */
#include "platform/win32/hid_device.h"

#include <array>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/ansi_text.h"
#include "platform/win32/hid_headers.h"
#include "platform/win32/hid_overlapped.h"

namespace port::win32 {
namespace {

// How long a report transfer on an overlapped handle may take; the USB stack gives a control
// transfer as long.
constexpr DWORD kReportTimeoutMs = 5000;

// Button and value capabilities name these members alike, so one template serves both types.
template <typename Caps>
void CopyCommon(const Caps& from, HidCapsCommon& to) {
  to.report_id = from.ReportID;
  to.usage_page = from.UsagePage;
  to.is_range = from.IsRange != 0;
  // Range and NotRange share storage, and IsRange tells which is valid. A single usage becomes a
  // range of one: usage 0x30 gives minimum and maximum 0x30.
  if (to.is_range) {
    to.usage_min = from.Range.UsageMin;
    to.usage_max = from.Range.UsageMax;
    to.data_index_min = from.Range.DataIndexMin;
    to.data_index_max = from.Range.DataIndexMax;
  } else {
    to.usage_min = to.usage_max = from.NotRange.Usage;
    to.data_index_min = to.data_index_max = from.NotRange.DataIndex;
  }
  to.link_collection = from.LinkCollection;
  to.link_usage_page = from.LinkUsagePage;
  to.link_usage = from.LinkUsage;
  to.bit_field = from.BitField;
  to.is_absolute = from.IsAbsolute != 0;
}

HidButtonCaps ToButtonCaps(const HIDP_BUTTON_CAPS& from) {
  HidButtonCaps to;
  CopyCommon(from, to);
  // Newer headers name the first 16 bits of the reserved block ReportCount; older systems leave 0.
  to.report_count = static_cast<uint16_t>(from.Reserved[0] & 0xFFFF);
  return to;
}

HidValueCaps ToValueCaps(const HIDP_VALUE_CAPS& from) {
  HidValueCaps to;
  CopyCommon(from, to);
  to.report_count = from.ReportCount;
  to.bit_size = from.BitSize;
  to.has_null = from.HasNull != 0;
  to.logical_min = from.LogicalMin;
  to.logical_max = from.LogicalMax;
  to.physical_min = from.PhysicalMin;
  to.physical_max = from.PhysicalMax;
  to.units = from.Units;
  to.units_exp = from.UnitsExp;
  return to;
}

// Frees the preparsed block on every way out of GetCapabilities, including the early failures.
struct PreparsedData {
  PHIDP_PREPARSED_DATA data = nullptr;
  ~PreparsedData() {
    if (data != nullptr) HidD_FreePreparsedData(data);
  }
};

// One report kind's capabilities; false when the driver refuses them.
bool ReadReportCaps(PHIDP_PREPARSED_DATA data, HIDP_REPORT_TYPE type, USHORT buttons, USHORT values,
                    HidReportCaps& to) {
  // A count of zero skips the query, so a report kind without buttons or without values is no
  // failure.
  if (buttons > 0) {
    std::vector<HIDP_BUTTON_CAPS> caps(buttons);
    USHORT count = buttons;
    if (HidP_GetButtonCaps(type, caps.data(), &count, data) != HIDP_STATUS_SUCCESS) return false;
    // The call writes back how many entries it filled; the second test keeps the index inside the
    // vector whatever it reports.
    for (USHORT i = 0; i < count && i < buttons; ++i)
      to.buttons.push_back(ToButtonCaps(caps[i]));
  }
  if (values > 0) {
    std::vector<HIDP_VALUE_CAPS> caps(values);
    USHORT count = values;
    if (HidP_GetValueCaps(type, caps.data(), &count, data) != HIDP_STATUS_SUCCESS) return false;
    for (USHORT i = 0; i < count && i < values; ++i)
      to.values.push_back(ToValueCaps(caps[i]));
  }
  return true;
}

class Win32HidDevice final : public HidDevice {
 public:
  Win32HidDevice(HANDLE handle, bool overlapped) : handle_(handle) {
    if (overlapped) reader_.emplace(handle);
  }
  Win32HidDevice(const Win32HidDevice&) = delete;
  Win32HidDevice& operator=(const Win32HidDevice&) = delete;
  ~Win32HidDevice() override {
    reader_.reset();  // the pending read ends before its handle
    CloseHandle(handle_);
  }

  std::string SerialNumber() override {
    // The class driver's limit for a string, in bytes.
    std::array<wchar_t, 127> text{};
    // One element less than the array holds is offered, so the last stays zero and the text is
    // terminated.
    if (!HidD_GetSerialNumberString(handle_, text.data(), (text.size() - 1) * sizeof(wchar_t)))
      return {};
    return win32::ToUtf8(std::wstring_view(text.data(), wcsnlen(text.data(), text.size())));
  }

  bool GetAttributes(HidAttributes& attributes) override {
    HIDD_ATTRIBUTES found{};
    // HidD_GetAttributes expects the size to be set beforehand.
    found.Size = sizeof found;
    if (!HidD_GetAttributes(handle_, &found)) return false;
    attributes = {found.VendorID, found.ProductID, found.VersionNumber};
    return true;
  }

  bool GetCapabilities(HidCapabilities& caps) override {
    PreparsedData preparsed;
    if (!HidD_GetPreparsedData(handle_, &preparsed.data)) return false;
    HIDP_CAPS top{};
    if (HidP_GetCaps(preparsed.data, &top) != HIDP_STATUS_SUCCESS) return false;
    // Filled aside and moved out at the end, so a failure halfway leaves caps untouched.
    HidCapabilities found;
    found.usage_page = top.UsagePage;
    found.usage = top.Usage;
    found.link_collection_nodes = top.NumberLinkCollectionNodes;
    // These are references into found: ReadReportCaps adds its lists to the same objects that take
    // the lengths here.
    HidReportCaps& input = found[HidReportKind::kInput];
    HidReportCaps& output = found[HidReportKind::kOutput];
    HidReportCaps& feature = found[HidReportKind::kFeature];
    input.report_byte_length = top.InputReportByteLength;
    input.data_indices = top.NumberInputDataIndices;
    output.report_byte_length = top.OutputReportByteLength;
    output.data_indices = top.NumberOutputDataIndices;
    feature.report_byte_length = top.FeatureReportByteLength;
    feature.data_indices = top.NumberFeatureDataIndices;
    // The first refusal ends the chain and fails the whole call, so a caller gets all three kinds
    // or none.
    if (!ReadReportCaps(preparsed.data, HidP_Input, top.NumberInputButtonCaps,
                        top.NumberInputValueCaps, input) ||
        !ReadReportCaps(preparsed.data, HidP_Output, top.NumberOutputButtonCaps,
                        top.NumberOutputValueCaps, output) ||
        !ReadReportCaps(preparsed.data, HidP_Feature, top.NumberFeatureButtonCaps,
                        top.NumberFeatureValueCaps, feature)) {
      return false;
    }
    caps = std::move(found);
    return true;
  }

  // This and the next three methods each pair a hid.dll function with the IOCTL for the same
  // request, so both routes ask the driver for the same thing.
  bool SetFeature(std::span<const uint8_t> report) override {
    return Send(report, HidD_SetFeature, IOCTL_HID_SET_FEATURE);
  }
  bool GetFeature(std::span<uint8_t> report) override {
    return Receive(report, HidD_GetFeature, IOCTL_HID_GET_FEATURE);
  }
  bool SetOutputReport(std::span<const uint8_t> report) override {
    return Send(report, HidD_SetOutputReport, IOCTL_HID_SET_OUTPUT_REPORT);
  }
  bool GetInputReport(std::span<uint8_t> report) override {
    return Receive(report, HidD_GetInputReport, IOCTL_HID_GET_INPUT_REPORT);
  }

  // A handle opened without FILE_FLAG_OVERLAPPED would block in ReadFile until a report came.
  bool ReadOverlapped(std::span<uint8_t> buffer, HidEvent& event) override {
    return reader_ && reader_->Start(buffer, event);
  }
  void CancelRead() override {
    // Without a reader no read can be pending, so there is nothing to cancel.
    if (reader_) reader_->Cancel();
  }

 private:
  using Transfer = BOOLEAN(NTAPI*)(HANDLE, PVOID, ULONG);

  // hid.dll's calls pass no OVERLAPPED, which an overlapped handle needs; there the request is
  // made directly and waited for.
  bool Send(std::span<const uint8_t> report, Transfer transfer, DWORD code) {
    // The length is passed on as a ULONG, so a larger report is refused before the cast.
    if (report.empty() || report.size() > MAXDWORD) return false;
    if (reader_) return OverlappedIoctl(handle_, code, report, {}, kReportTimeoutMs);
    // The driver takes a writable buffer even to send; a copy keeps the caller's const.
    std::vector<uint8_t> buffer(report.begin(), report.end());
    return transfer(handle_, buffer.data(), static_cast<ULONG>(buffer.size())) != 0;
  }

  // Into a copy, so a failed transfer leaves the caller's buffer as it was.
  bool Receive(std::span<uint8_t> report, Transfer transfer, DWORD code) {
    if (report.empty() || report.size() > MAXDWORD) return false;
    // The copy starts with the caller's bytes because the hid.dll get calls read the report ID
    // from the first one.
    std::vector<uint8_t> buffer(report.begin(), report.end());
    const bool done =
        reader_ ? OverlappedIoctl(handle_, code, {}, buffer, kReportTimeoutMs)
                : transfer(handle_, buffer.data(), static_cast<ULONG>(buffer.size())) != 0;
    if (!done) return false;
    std::copy(buffer.begin(), buffer.end(), report.begin());
    return true;
  }

  const HANDLE handle_;
  std::optional<OverlappedReader> reader_;  // set for an overlapped handle
};

}  // namespace

// The device takes over the handle and closes it when destroyed. The overlapped argument must say
// how the handle was opened, since it alone picks the transfer route.
std::unique_ptr<HidDevice> MakeHidDevice(HANDLE handle, bool overlapped) {
  return std::make_unique<Win32HidDevice>(handle, overlapped);
}

}  // namespace port::win32
