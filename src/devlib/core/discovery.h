// The discoveries of the kernel-streaming device kinds. Each fills the device table and sets
// the device kind when it keeps at least one device, and returns 1 then, else 0.
#pragma once

#include <string>

#include <span>

#include "devlib/base/library_state.h"

namespace devlib {

int DiscoverVideoClass();
int DiscoverVendorVideo();
int DiscoverBda();

// Keeps the start of a device path in the entry, as the video-class discovery does.
void StoreDevicePath(DeviceEntry& entry, std::span<const char16_t> path);

// Gives up the table's reference to a kind 1, 3 or 4 device's control interface.
void ReleaseKsControl(void* handle);

// The system path of the table's device at index, asking the device nothing; empty when it has
// none the library knows (vendor and BDA property sets) or the slot is empty.
std::u16string DevicePathOf(int index);

}  // namespace devlib
