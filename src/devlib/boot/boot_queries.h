// Entry points that read or change what the boot memory holds: firmware version, boot header,
// configuration byte, build time, a derived device property, the USB strings, the I2C
// address-mode table the boot memory carries, and status-returning SPI flash reads and writes.
// Each works on the boot memory as the chip's generation and boot source lay it out. Device 0
// unless an index is given; S_OK or E_FAIL, outputs written only on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "devlib/base/chip.h"
#include "devlib/base/status.h"
#include "devlib/storage/pvc2_records.h"

namespace devlib {

inline constexpr size_t kBuildDateChars = 16;  // "%d/%d/%d" of three bytes, terminated
inline constexpr size_t kBuildTimeChars = 16;  // "%d:%d:%d %c", terminated

// Device property ids of ovVidHidCls_GetDevProperty.
inline constexpr int kDevPropertyFeatures = 0x1000;
inline constexpr int kDevPropertyChipVersion = 0x101C;

HResult ovVidHidCls_GetFwVersion(uint8_t* major, uint8_t* minor);

// len bytes from flash address offset; len at most 256.
HResult ovVidHidCls_SPI_Flash_ReadHead(uint8_t offset, uint16_t len, uint8_t* out);
HResult ovVidHidCls_SPI_Flash_Read(uint32_t addr, uint32_t len, uint8_t* out);
// Read-modify-write: bytes outside the range keep their values.
HResult ovVidHidCls_SPI_Flash_Write(uint32_t addr, uint16_t len, const uint8_t* data);
// The tail of the active configuration block from offset on (offset + len must be 256): offset
// 0 rewrites the block with an erase, any other offset programs without erasing.
HResult ovVidHidCls_SPI_Flash_WriteConfig(uint8_t offset, uint16_t len, const uint8_t* data);

// The first four bytes of the boot memory, byte 0 in the low byte.
HResult ovVidHidCls_GetBootHeader(uint32_t* out);
// Byte 0x156 of the active configuration page.
HResult ovVidHidCls_GetBootConfigByte(uint8_t* out);
HResult ovVidHidCls_GetFwBuildTime(std::span<char, kBuildDateChars> date,
                                   std::span<char, kBuildTimeChars> time);
// kDevPropertyFeatures, kDevPropertyChipVersion; any other id gives 0.
HResult ovVidHidCls_GetDevProperty(int id, uint32_t* out);

// USB string type 0, 1 or 2, as zero-terminated UTF-16.
HResult ovVidHidCls_GetUsbString(int type, std::span<char16_t, kUsbStringChars> out);
HResult ovVidHidCls_Dev_GetUsbString(int index, int type, std::span<char16_t, kUsbStringChars> out);
HResult ovVidHidCls_SetUsbString(int type, std::u16string_view text);
HResult ovVidHidCls_Dev_SetUsbString(int index, int type, std::u16string_view text);

// The flags I2C requests to dev carry; 0xA0 always has mode 1.
HResult ovVidHidCls_I2C_GetAddrMode(uint8_t dev, uint32_t* mode);
void ovVidHidCls_I2C_SetAddrMode(uint8_t dev, uint8_t mode);

// --- Generation-5 device configuration (1 or 0; 0 for any other generation) ---

uint8_t ovVidHidCls_GetDevSettings(int index, DevSettings* settings);
// Rebuilds the device's configuration block from the record; the sector is read back to check.
uint8_t ovVidHidCls_SetDevSettings(int index, const DevSettings* settings);
// len bytes at the code address + offset.
uint8_t ovVidHidCls_UserArea_Read(uint8_t index, uint32_t offset, uint8_t* buf, uint32_t len);
uint8_t ovVidHidCls_UserArea_Write(uint8_t index, uint32_t offset, const uint8_t* buf,
                                   uint32_t len);

}  // namespace devlib
