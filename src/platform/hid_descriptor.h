// Turns a device's HID report descriptor into the capabilities that Windows would report for
// it: one HidCapabilities per top-level collection, as Windows makes each one an interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace port {

struct HidDescriptorParse {
  std::vector<HidCapabilities> collections;  // in descriptor order; empty on error
  std::string error;                         // empty on success
  size_t error_offset = 0;                   // byte offset of the item that was refused

  bool ok() const { return error.empty(); }
};

// Limits that keep any input bounded; real descriptors stay far below them.
inline constexpr size_t kHidMaxDescriptorBytes = 65535;  // wDescriptorLength is 16 bits
inline constexpr size_t kHidMaxPushDepth = 16;
inline constexpr size_t kHidMaxCollectionDepth = 32;
inline constexpr size_t kHidMaxUsagesPerItem = 1024;
inline constexpr uint32_t kHidMaxReportSize = 256;  // bits of one field
inline constexpr uint32_t kHidMaxReportCount = 0xFFFF;

// Main items become capabilities in descriptor order. A main item without any usage is padding:
// it takes room in its report and gives no capability. A variable item's usages are spread over
// its fields in order, a range taking one field per usage; the last usage takes every field left.
HidDescriptorParse ParseHidReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace port
