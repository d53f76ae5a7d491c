// Opening one HID interface into a HidDeviceRecord and building its capability view.
#include <algorithm>
#include <utility>

#include "devlib/transport/hiddev.h"

namespace devlib {
namespace {

using port::HidReportKind;

// Far above any real device; a descriptor that expands to more is refused rather than let run
// away with memory.
constexpr size_t kMaxDataItemsPerKind = 65536;

HidCaps CapsOf(const port::HidCapabilities& parsed) {
  HidCaps caps;
  caps.Usage = parsed.usage;
  caps.UsagePage = parsed.usage_page;
  caps.NumberLinkCollectionNodes = parsed.link_collection_nodes;
  for (size_t kind = 0; kind < caps.Reports.size(); ++kind) {
    const port::HidReportCaps& report = parsed.reports[kind];
    caps.Reports[kind] = {
        .ReportByteLength = report.report_byte_length,
        .NumberButtonCaps = static_cast<uint16_t>(std::min<size_t>(report.buttons.size(), 0xFFFF)),
        .NumberValueCaps = static_cast<uint16_t>(std::min<size_t>(report.values.size(), 0xFFFF)),
        .NumberDataIndices = report.data_indices,
    };
  }
  return caps;
}

size_t UsageCount(const port::HidCapsCommon& caps) {
  if (!caps.is_range || caps.usage_max < caps.usage_min) return 1;
  return static_cast<size_t>(caps.usage_max - caps.usage_min) + 1;
}

bool FillReportInfo(const port::HidCapabilities& parsed, const HidCaps& caps, HidReportKind kind,
                    HidReportInfo& info) {
  const port::HidReportCaps& report = parsed[kind];
  info.ReportBuffer.assign(caps[kind].ReportByteLength, 0);
  info.ButtonCaps.assign(report.buttons.begin(),
                         report.buttons.begin() + caps[kind].NumberButtonCaps);
  info.ValueCaps.assign(report.values.begin(), report.values.begin() + caps[kind].NumberValueCaps);

  size_t value_usages = 0;
  for (const port::HidValueCaps& value : info.ValueCaps)
    value_usages += UsageCount(value);
  const size_t count = info.ButtonCaps.size() + value_usages;
  if (count > kMaxDataItemsPerKind) return false;
  info.DataItemCount = static_cast<uint32_t>(count);
  info.DataItems.clear();
  info.DataItems.reserve(count);

  for (const port::HidButtonCaps& button : info.ButtonCaps) {
    info.DataItems.push_back({
        .IsButtonData = 1,
        .UsagePage = button.usage_page,
        .Status = kHidpStatusSuccess,
        .ReportID = button.report_id,
        .View =
            HidButtonView{
                .UsageMin = button.usage_min,
                .UsageMax = button.is_range ? button.usage_max : button.usage_min,
                .MaxUsageLength = static_cast<uint32_t>(
                    port::MaxUsageListLength(parsed, kind, button.usage_page)),
            },
    });
  }
  for (const port::HidValueCaps& value : info.ValueCaps) {
    const size_t usages = UsageCount(value);
    for (size_t i = 0; i < usages; ++i) {
      info.DataItems.push_back({
          .IsButtonData = 0,
          .UsagePage = value.usage_page,
          .Status = kHidpStatusSuccess,
          .ReportID = value.report_id,
          .View = HidValueView{.Usage = static_cast<uint16_t>(value.usage_min + i)},
      });
    }
  }
  return true;
}

}  // namespace

bool hiddev_Open(std::string_view path, bool read, bool write, bool overlapped, bool exclusive,
                 HidDeviceRecord& record) {
  record = HidDeviceRecord{};
  record.DevicePath.emplace(path);

  port::HidBackend& backend = port::CurrentHidBackend();
  const port::HidOpenFlags flags{.read = read, .write = write, .exclusive = exclusive};
  record.Handle = backend.Open(path, flags);
  if (record.Handle == nullptr) {
    hiddev_Close(record);
    return false;
  }
  record.OpenedForRead = read;
  record.OpenedForWrite = write;
  record.OpenedOverlapped = overlapped;
  record.OpenedExclusive = exclusive;

  port::HidCapabilities parsed;
  if (!record.Handle->GetCapabilities(parsed)) {
    hiddev_Close(record);
    return false;
  }
  record.PreparsedData = std::move(parsed);
  if (!record.Handle->GetAttributes(record.Attributes)) {
    hiddev_Close(record);
    return false;
  }
  record.Caps = CapsOf(*record.PreparsedData);
  if (!hiddev_FillInfo(record)) {
    hiddev_Close(record);
    return false;
  }

  if (overlapped) {
    record.Handle.reset();
    port::HidOpenFlags again = flags;
    again.overlapped = true;
    record.Handle = backend.Open(path, again);
    if (record.Handle == nullptr) {
      hiddev_Close(record);
      return false;
    }
  }
  return true;
}

bool hiddev_FillInfo(HidDeviceRecord& record) {
  if (!record.PreparsedData) return false;
  const port::HidCapabilities& parsed = *record.PreparsedData;
  return FillReportInfo(parsed, record.Caps, HidReportKind::kInput, record.Input) &&
         FillReportInfo(parsed, record.Caps, HidReportKind::kOutput, record.Output) &&
         FillReportInfo(parsed, record.Caps, HidReportKind::kFeature, record.Feature);
}

void hiddev_Close(HidDeviceRecord& record) {
  record.DevicePath.reset();
  record.Handle.reset();
  record.PreparsedData.reset();
  for (HidReportInfo* info : {&record.Input, &record.Output, &record.Feature})
    *info = HidReportInfo{};
}

void hiddev_CloseArray(std::span<HidDeviceRecord> records) {
  for (HidDeviceRecord& record : records)
    hiddev_Close(record);
}

}  // namespace devlib
