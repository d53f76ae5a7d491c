// The HID report descriptor of the emulated bridge: one vendor-defined application collection
// offering the bridge's feature reports, each a single 8-bit value item as long as its data.
#pragma once

#include <cstdint>
#include <vector>

namespace emu {

// extended: also offer report 0x97 (a legacy bridge has only 0x87 and 0x93).
std::vector<uint8_t> BridgeHidReportDescriptor(bool extended);

}  // namespace emu
