// The generation-5 flash configuration: the DeviceConfig block that locates itself from the
// BootConfig, read and written with a read-modify-write of its sector and a read-back check,
// and reads and writes relative to the code address. Booleans, as 1 and 0.
//
// Every operation takes the device index and acts on that device's flash (callers in the
// library pass the index they were given), and begins by loading the configuration.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "devlib/base/chip.h"
#include "devlib/storage/pvc2_records.h"

namespace devlib {

inline constexpr uint32_t kPvc2ConfigFromCode = 0x2000;
inline constexpr uint32_t kPvc2ConfigLimit = 0x10000;  // highest configuration address
inline constexpr uint16_t kPvc2SignatureHigh = 0x9567;
inline constexpr size_t kPvc2MaxStringChars = kUsbDescriptorTextBytes / 2;

// A slot's text: bLength - 2 bytes, but no more than the slot holds and whole characters only.
// The number of characters.
size_t Pvc2_SlotText(const UsbStringSlot& slot,
                     std::span<char16_t, kUsbDescriptorTextBytes / 2> out);
// Puts at most 30 characters of text behind the slot's two head bytes; bLength and
// bDescriptorType are the caller's.
void Pvc2_PutSlotText(UsbStringSlot& slot, std::u16string_view text);

// The chip name by kind: "VX3100" for 1, "VX3300" for 2.
const char* Pvc2_ChipName(uint8_t kind);

int Pvc2_LoadConfig(int index, DeviceConfigState* state);
// Writes the block back into its sector and reads the whole sector back to compare.
int Pvc2_StoreConfig(int index, const DeviceConfigState& state);

int Pvc2_GetFwVersion(int index, uint32_t* version);
// String type 0, 1 or 2: its text, zero-terminated.
int Pvc2_GetUSBString(int index, uint8_t type, std::span<char16_t, kUsbStringChars> out);
// Text up to its first NUL, at most 30 characters; a longer one is refused before any access.
int Pvc2_SetUSBString(int index, uint8_t type, std::u16string_view text);
int Pvc2_GetVidPid(int index, uint16_t* vid, uint16_t* pid);
int Pvc2_SetVidPid(int index, uint16_t vid, uint16_t pid);

int Pvc2_GetDevSettings(int index, DevSettings* settings);
// Rebuilds the block from the record; only the reserved bytes keep their flash values.
int Pvc2_SetDevSettings(int index, const DevSettings& settings);

// count bytes at the code address + offset.
int Pvc2_ReadUserArea(int index, uint32_t offset, uint8_t* destination, uint32_t count);
int Pvc2_WriteUserArea(int index, uint32_t offset, const uint8_t* source, uint32_t count);

}  // namespace devlib
