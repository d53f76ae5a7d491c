#include "emu/hid_report_descriptor.h"

namespace emu {
namespace {

void AddFeatureReport(std::vector<uint8_t>& out, uint8_t report_id, uint8_t usage,
                      uint8_t data_bytes) {
  const uint8_t items[] = {
      0x85, report_id,   // Report ID
      0x09, usage,       // Usage
      0x95, data_bytes,  // Report Count
      0xB1, 0x02,        // Feature (Data, Variable, Absolute)
  };
  out.insert(out.end(), std::begin(items), std::end(items));
}

}  // namespace

std::vector<uint8_t> BridgeHidReportDescriptor(bool extended) {
  std::vector<uint8_t> out = {
      0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
      0x09, 0x01,        // Usage (1)
      0xA1, 0x01,        // Collection (Application)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8)
  };
  AddFeatureReport(out, 0x87, 0x01, 4);
  AddFeatureReport(out, 0x93, 0x02, 40);
  if (extended) AddFeatureReport(out, 0x97, 0x03, 40);
  out.push_back(0xC0);  // End Collection
  return out;
}

}  // namespace emu
