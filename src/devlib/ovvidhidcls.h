// The device library's public entry points. Devices are addressed by their table index 0..23;
// a form without `Dev_` acts on device 0. Status calls return S_OK or E_FAIL, boolean calls 1
// or 0; outputs are written only on success. Initialisation and close take no lock and belong
// to one thread; every other call holds the library mutex for its one request.
#pragma once

#include <cstdint>
#include <span>

#include "devlib/core/boot_queries.h"
#include "devlib/core/library_state.h"
#include "devlib/core/requests.h"
#include "devlib/core/status.h"

namespace devlib {

inline constexpr size_t kDevPathOutChars = 260;

// --- Initialisation and device queries ---

// Finds the attached bridges, trying HID, video-class, vendor-video and BDA devices in turn.
int ovVidHidCls_Init();
// Only one kind: 1 video class, 2 HID, 3 vendor video, 4 BDA.
int ovVidHidCls_Init_Ex(uint8_t kind);
void ovVidHidCls_UnInit();
int ovVidHidCls_GetDevCount();
uint8_t ovVidHidCls_GetDevKind();
int ovVidHidCls_GetDevChipGen(int index, uint8_t* gen);
// Video-class devices only.
int ovVidHidCls_GetDevPath(int index, std::span<char16_t, kDevPathOutChars> out);
// From the device path; a path without "VID" or "PID" gives 0 for that number.
HResult ovVidHidCls_GetVidPid(int* vid, int* pid);
HResult ovVidHidCls_Dev_GetVidPid(int index, int* vid, int* pid);

// --- Registers ---

HResult ovVidHidCls_RegRead(uint16_t reg, uint8_t len, uint32_t* out);
HResult ovVidHidCls_Dev_RegRead(int index, uint16_t reg, uint8_t len, uint32_t* out);
HResult ovVidHidCls_RegWrite(uint16_t reg, uint8_t len, uint32_t* in);
HResult ovVidHidCls_Dev_RegWrite(int index, uint16_t reg, uint8_t len, uint32_t* in);

// --- I2C devices behind the bridge (8-bit addresses; 0xA0 is the boot EEPROM) ---
// sub and data hold subLen and len bytes, at most 64 each. For the boot EEPROM on a
// generation-1 chip the read and write take the word address low byte first and leave it
// swapped in sub.

HResult ovVidHidCls_I2C_Read(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len, uint8_t* out);
HResult ovVidHidCls_Dev_I2C_Read(int index, uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                 uint8_t* out);
HResult ovVidHidCls_I2C_Write(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                              uint8_t* data);
HResult ovVidHidCls_Dev_I2C_Write(int index, uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                  uint8_t* data);
// Any address bytes lead `data`.
HResult ovVidHidCls_I2C_WriteRaw(uint8_t dev, uint8_t len, uint8_t* data);
HResult ovVidHidCls_Dev_I2C_WriteRaw(int index, uint8_t dev, uint8_t len, uint8_t* data);
// Device 0; the sub-address goes out as given.
HResult ovVidHidCls_I2C_ReadDirect(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                   uint8_t* out);
// HID device 0 only, the extended report forms.
HResult ovVidHidCls_HID_I2C_Read_Ex(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                    uint8_t* data);
HResult ovVidHidCls_HID_I2C_Write_Ex(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                     uint8_t* data);

// --- SPI flash command steps (end = 1 releases chip select afterwards) ---

HResult ovVidHidCls_SPI_CmdRead(uint8_t target, uint8_t end, uint8_t cmdLen, uint8_t* cmd,
                                uint8_t len, uint8_t* out);
HResult ovVidHidCls_Dev_SPI_CmdRead(int index, uint8_t target, uint8_t end, uint8_t cmdLen,
                                    uint8_t* cmd, uint8_t len, uint8_t* out);
HResult ovVidHidCls_SPI_CmdWrite(uint8_t target, uint8_t end, uint8_t cmdLen, uint8_t* cmd,
                                 uint8_t len, uint8_t* data);
HResult ovVidHidCls_Dev_SPI_CmdWrite(int index, uint8_t target, uint8_t end, uint8_t cmdLen,
                                     uint8_t* cmd, uint8_t len, uint8_t* data);

// --- Device block of a combined flash image (generations 5 and 6) ---

// Bytes of the block such a chip expects between the 16-byte header of a combined image and
// image 0; the block ends where image 0 starts, at 0x1000.
inline constexpr int kDeviceBlockBytes = 0xFF0;

// kDeviceBlockBytes for a device of generation 5 or 6, else 0; 0 for an empty slot.
int ovVidHidCls_GetDeviceBlockSize(int index);
// Writes the device's block (zeros and two vendor-ID marker records) into the start of dest and
// returns its size; 0 and nothing written for an empty slot, a device without a block, or a
// dest too small for the block.
int ovVidHidCls_BuildDeviceBlock(int index, std::span<uint8_t> dest);

// --- Custom commands and HID parameters ---

HResult ovVidHidCls_Custom_CMD_Read(int index, CustomCmdBuffer* buffer);
HResult ovVidHidCls_Custom_CMD_Write(int index, CustomCmdBuffer* buffer);
// HID device 0 only.
HResult ovVidHidCls_HID_ParamRead(uint8_t id, uint32_t* value);
HResult ovVidHidCls_HID_ParamWrite(uint8_t id, uint32_t* value);

}  // namespace devlib
