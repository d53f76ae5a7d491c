// Any bytes as a HID report descriptor: the parser refuses or accepts, never reads outside the
// input or allocates without bound, and what it accepts is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hid_descriptor.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckCaps(const port::HidCapabilities& caps, const port::HidReportCaps& report,
               const port::HidCapsCommon& cap) {
  Check(cap.usage_min <= cap.usage_max);
  Check(cap.is_range || cap.usage_min == cap.usage_max);
  Check(cap.data_index_max - cap.data_index_min == cap.usage_max - cap.usage_min);
  Check(cap.data_index_max < report.data_indices);
  Check(cap.report_count > 0);
  Check(cap.link_collection < caps.link_collection_nodes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const port::HidDescriptorParse parse = port::ParseHidReportDescriptor(std::span(data, size));
  Check(parse.ok() != parse.collections.empty());
  Check(parse.error_offset <= size);
  for (const port::HidCapabilities& caps : parse.collections) {
    for (const port::HidReportCaps& report : caps.reports) {
      const bool has_caps = !report.buttons.empty() || !report.values.empty();
      Check(!has_caps || report.report_byte_length >= 2);
      for (const auto& cap : report.buttons)
        CheckCaps(caps, report, cap);
      for (const auto& cap : report.values) {
        CheckCaps(caps, report, cap);
        Check(cap.bit_size > 1 && cap.bit_size <= port::kHidMaxReportSize);
      }
    }
  }
  return 0;
}
