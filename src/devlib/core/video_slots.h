// Where the devices of a video-class discovery go in the table: a device keeps its slot across
// re-initialisations while the program runs, matched by its device path.
#pragma once

#include <span>

#include "devlib/base/library_state.h"

namespace devlib {

// records: the accepted devices in enumeration order (ChipGen 0). Fills the slots, sets the
// device count to their number and remembers it; no records change nothing.
void PlaceVideoDevices(std::span<const DeviceEntry> records);

}  // namespace devlib
