// What every public access call does around its request: find the slot, take the device's lock,
// record the current device, and turn the transport's 1 or 0 into a status.
#pragma once

#include <cstdint>
#include <utility>

#include "devlib/base/library_mutex.h"
#include "devlib/base/library_state.h"
#include "devlib/base/status.h"

namespace devlib {

// Whether a call records its slot as the current device (the video-class dispatch reads it).
enum class CurrentDevice { kKeep, kSet };

// An empty slot or a lock wait that times out fails before anything is sent. request(slot) runs
// under the lock and returns true on success.
template <typename Request>
HResult RunOnSlot(int index, uint32_t wait_ms, CurrentDevice current, Request&& request) {
  DeviceEntry* slot = DeviceSlot(index);
  if (slot == nullptr || slot->Handle == nullptr) return E_FAIL;
  const DeviceLock lock(index, wait_ms);
  if (!lock) return E_FAIL;
  if (current == CurrentDevice::kSet) SetCurrentDevice(index);
  return std::forward<Request>(request)(*slot) ? S_OK : E_FAIL;
}

// A byte buffer argument: len bytes at data, at most `limit`, and present when len is not 0.
inline bool ValidBuffer(const uint8_t* data, uint8_t len, size_t limit) {
  return len <= limit && (len == 0 || data != nullptr);
}

}  // namespace devlib
