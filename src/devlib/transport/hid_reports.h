// The three feature reports of a HID bridge as fixed-size buffers, and the transfers of each.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devlib/transport/byte_parts.h"
#include "devlib/transport/hiddev.h"
#include "devlib/transport/hidreg.h"

namespace devlib::hid_reports {

using Command = std::array<uint8_t, kHidCommandBytes>;  // report 0x87
using Report = std::array<uint8_t, kHidDataBytes>;      // reports 0x93 and 0x97

inline bool SetCommand(void* handle, const Command& command) {
  return hiddev_SetFeature(handle, kHidReportCommand, command) == 1;
}
inline bool SetData(void* handle, const Report& report) {
  return hiddev_SetFeature(handle, kHidReportData, report) == 1;
}
inline bool SetExtended(void* handle, const Report& report) {
  return hiddev_SetFeature(handle, kHidReportExtended, report) == 1;
}
// Reads report 0x93 into reply (at most its 40 bytes); reply is left alone on failure.
inline bool GetData(void* handle, std::span<uint8_t> reply) {
  return hiddev_GetFeature(handle, kHidReportData,
                           reply.first(std::min(reply.size(), kHidDataBytes))) == 1;
}

// Fills a report from its start, zero after the last byte put. Callers check their lengths
// against the report first; a put past the end is dropped all the same, never written.
class Builder {
 public:
  explicit Builder(Report& report) : report_(report) { report_.fill(0); }
  Builder& Put(uint8_t byte) {
    if (used_ < report_.size()) report_[used_++] = byte;
    return *this;
  }
  Builder& Put(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes)
      Put(byte);
    return *this;
  }

 private:
  Report& report_;
  size_t used_ = 0;
};

using devlib::High;
using devlib::Low;

}  // namespace devlib::hid_reports
