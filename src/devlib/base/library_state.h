// The library's process-wide state: the one device kind, the 24-slot device table and what the
// discovery and access layers remember between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "devlib/base/xu_variants.h"

namespace devlib {

// The transport of every device in the table; one kind for the whole table.
enum class DeviceKind : uint8_t {
  None = 0,         // no initialisation in force
  VideoClass = 1,   // video capture filter with a vendor extension unit
  HidClass = 2,     // HID interface
  VendorVideo = 3,  // video capture filter answering the vendor register property set
  BdaVendor = 4,    // BDA receiver filter answering the BDA register property set
};

inline constexpr int kMaxDevices = 24;
inline constexpr size_t kDevicePathChars = 256;
inline constexpr int kI2cAddrModeSlots = 4;

// Where the system finds a device, and the USB serial number it reports (empty: none).
struct DeviceIdentity {
  std::u16string path;
  std::string serial;
};

// What front ends show of a device of the table.
struct DeviceAttributes {
  DeviceKind kind = DeviceKind::None;
  int variant = 0;  // video class: the extension unit it answers on
  uint8_t gen = 0;  // as initialisation recorded it; 0 when unknown
  uint16_t vid = 0;
  uint16_t pid = 0;
};

struct DeviceEntry {
  // Video class only: the start of the path the system device enumerator reports, zero-padded.
  std::array<char16_t, kDevicePathChars> DevicePath{};
  // What the device's transport talks to (a filter's control interface, a HID handle); owned as
  // that transport says. Null marks an empty slot.
  void* Handle = nullptr;
  int XuVariant = 0;    // video class: the row of kXuVariants the device answered
  uint8_t ChipGen = 0;  // 1, 2, 3, 5 or 6 once discovery has read the chip id
};

// Flags to send with I2C requests to one 8-bit device address.
struct I2cAddrMode {
  uint8_t address = 0;
  uint8_t mode = 0;
};

struct LibraryState {
  DeviceKind device_kind = DeviceKind::None;
  int device_count = 0;    // valid entries, 0..kMaxDevices
  int unused_devices = 0;  // found by the last discovery, past the full table
  std::array<DeviceEntry, kMaxDevices> devices{};
  std::array<int, kXuVariantCount> xu_node_id{};  // per variant, shared by its devices
  int remembered_video_count = 0;                 // entries of the last video-class discovery
  std::array<I2cAddrMode, kI2cAddrModeSlots> i2c_addr_modes{};
};

// The one instance; constant-initialised, so it is usable from any static initialiser.
extern LibraryState g_library;

// The slot the calling thread's last indexed call addressed. Each thread has its own, so that
// requests to different devices may run at the same time.
int CurrentDeviceIndex();
void SetCurrentDevice(int index);

// Guards i2c_addr_modes, which every I2C request reads whatever device it addresses.
extern std::mutex g_addr_modes_lock;

// The slot of a table index, or null for an index outside 0..kMaxDevices-1 (the slot may still
// be empty: check its Handle).
DeviceEntry* DeviceSlot(int index);

// The generation initialisation found for the device whose transport handle this is;
// kChipGenUnknown (0) for a handle outside the table.
uint8_t ChipGenOfHandle(const void* handle);

// The XU variant of the current device; -1 when no device is current.
inline int CurrentVariant() {
  const DeviceEntry* slot = DeviceSlot(CurrentDeviceIndex());
  return slot != nullptr ? slot->XuVariant : -1;
}

// The node id the library found for a unit.
inline uint32_t XuUnitNode(const XuVariantInfo& unit) {
  return static_cast<uint32_t>(g_library.xu_node_id[unit.nodeIdSlot]);
}

// Back to the program-start state (the calling thread's current device too). Tests only: handles
// in the table are dropped, not released.
void ResetLibraryStateForTest();

}  // namespace devlib
