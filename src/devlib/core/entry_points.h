// The library's entry points at the level of single requests: initialisation and the device
// table, registers, I2C, SPI command steps, custom commands, the VX5210 memory and the
// extension-unit component. Devices are addressed by their table index 0..23; a form without
// `Dev_` acts on device 0. Status calls return S_OK or E_FAIL, boolean calls 1 or 0; outputs are
// written only on success. Initialisation and close take no lock and belong to one thread; every
// other call holds the library mutex for its one request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devlib/base/library_state.h"
#include "devlib/base/requests.h"
#include "devlib/base/status.h"

namespace devlib {

inline constexpr size_t kDevPathOutChars = 260;

// --- Initialisation and device queries ---

// Finds the attached bridges, trying HID, video-class, vendor-video and BDA devices in turn.
int ovVidHidCls_Init();
// Only one kind: 1 video class, 2 HID, 3 vendor video, 4 BDA.
int ovVidHidCls_Init_Ex(uint8_t kind);
// The video-class device with the maker's unit whose path carries this VID and PID, alone.
int ovVidHidCls_Init_VidPid(int vid, int pid);
void ovVidHidCls_UnInit();
int ovVidHidCls_GetDevCount();
// Devices the last discovery found and could not keep because the table was full.
int ovVidHidCls_GetUnusedDevCount();
uint8_t ovVidHidCls_GetDevKind();
// Asks the chip (the video units tell generations 2 and 3 by themselves); 0 with *gen 0 when
// the chip id cannot be read for a second.
int ovVidHidCls_GetDevChipGen(int index, uint8_t* gen);
// The generation initialisation recorded; 0 with *gen 0 when it could not be read.
int ovVidHidCls_GetDevRecordedChipGen(int index, uint8_t* gen);
// Video-class devices only.
int ovVidHidCls_GetDevPath(int index, std::span<char16_t, kDevPathOutChars> out);
// From the device path; a path without "VID" or "PID" gives 0 for that number.
HResult ovVidHidCls_GetVidPid(int* vid, int* pid);
HResult ovVidHidCls_Dev_GetVidPid(int index, int* vid, int* pid);
// Where the system finds the device and its USB serial number, as far as its transport tells.
int ovVidHidCls_Dev_GetIdentity(int index, DeviceIdentity* identity);
// Kind, unit variant, recorded generation and USB IDs (0 where they cannot be told), without
// asking the device.
int ovVidHidCls_Dev_GetAttributes(int index, DeviceAttributes* attributes);

// Opens the property pages of the first capture filter with the maker's unit; owner is the
// dialog's window. Nothing is shown where the platform has no property frame.
void ovVidHidCls_ShowPropertyPage(void* owner);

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
HResult ovVidHidCls_Dev_I2C_ReadDirect(int index, uint8_t dev, uint8_t subLen, uint8_t* sub,
                                       uint8_t len, uint8_t* out);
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

// --- VX5210 bridge memory (1 or 0; only a video-class device of XU variant 1) ---

// len bytes (at most 255, inside the 64 KiB address space) at addr of the bridge's memory.
int ovVidHidCls_XuByteRead(uint8_t index, uint32_t addr, uint32_t len, uint8_t* buf);
int ovVidHidCls_XuByteWrite(uint8_t index, uint32_t addr, uint32_t len, uint8_t* buf);

// --- Extension-unit control component (no device traffic, no library mutex) ---

// Registers the component in this process when it may register it for all users (1, after a
// 300 ms pause); otherwise starts the installer from the current directory elevated and
// returns 0 after 1500 ms, leaving the registration to it.
int ovVidHidCls_XuCtrl_Register(const char* dllPath);
// Non-zero when the component could be loaded, unregistered and unloaded.
int ovVidHidCls_XuCtrl_Unregister(const char* dllPath);
// The installed version; 1 only when it and the installed component's path were read and that
// file exists (*version may be filled even then).
int ovVidHidCls_XuCtrl_GetInfo(uint32_t* version);

}  // namespace devlib
