// The memory and register protocol of the VX5210 bridge's extension unit: a register control
// (selector 2) whose request layout depends on the bridge's command mode, and a memory control
// (selector 1) that moves blocks of up to 32 bytes, checked by a CRC-16. Requests are 33 bytes
// on the unit's fixed node 3. No lock of its own: the library calls it under its mutex.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/ks.h"

namespace devlib {

inline constexpr size_t kXubBytes = 33;
inline constexpr uint32_t kXubNode = 3;
inline constexpr uint8_t kXubMemoryControl = 1;
inline constexpr uint8_t kXubRegisterControl = 2;
using XubBlock = std::array<uint8_t, kXubBytes>;

// Return codes of the module.
inline constexpr int kXubOk = 0;
inline constexpr int kXubTransferFailed = 1;
inline constexpr int kXubNoMode = 2;
inline constexpr int kXubNoDevice = 3;
inline constexpr int kXubCheckFailed = 4;
inline constexpr int kXubBadStatus = 5;
inline constexpr int kXubNullHandle = 7;

// The bridge's command mode; 0 when it did not say.
enum class BridgeMode : uint8_t { kUnknown = 0, kMode1 = 1, kMode2 = 2 };

bool xub_Get(port::KsControl* control, uint8_t selector, uint32_t node, XubBlock& data);
bool xub_Set(port::KsControl* control, uint8_t selector, uint32_t node, const XubBlock& data);

int xub_QueryMode(port::KsControl* control, BridgeMode* mode);
int xub_RegRead(port::KsControl* control, uint16_t* value, uint16_t address);
bool xub_MemRead(port::KsControl* control, uint8_t* destination, uint16_t address, uint8_t count);
bool xub_MemWrite(port::KsControl* control, uint16_t address, const uint8_t* source, uint8_t count);
bool xub_PrepareWrite(port::KsControl* control);
bool xub_RestoreRegs(port::KsControl* control);
int xub_CtlRegRead(port::KsControl* control, uint16_t reg, uint8_t* value);
int xub_CtlRegWrite(port::KsControl* control, uint16_t reg, uint16_t value);
int xub_BlockWrite(port::KsControl* control, const uint8_t* source, uint16_t length,
                   uint16_t block);
// area 0, 1 or 2; any other area is refused with 4 before anything is sent.
int xub_AreaWrite(port::KsControl* control, uint8_t area, const uint8_t* source, uint16_t length,
                  uint16_t block);
// length at most 32; 5 when the bridge reports a bad status.
int xub_BlockRead(port::KsControl* control, uint8_t* destination, uint16_t length, uint16_t block);

// CRC-16/XMODEM. With include_all 0 the bytes at index 31 and 32 are left out.
uint16_t xub_Crc16(const uint8_t* buffer, int length, int include_all);

// Video capture devices whose path carries the bridge's vendor ID 1778.
int xub_OpenDevice(int index, port::KsFilter** filter);
int xub_CountDevices();
int xub_FindXuNode(port::KsFilter* filter, uint32_t* node);

}  // namespace devlib
