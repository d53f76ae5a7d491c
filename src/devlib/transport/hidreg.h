// Register, I2C, SPI-command and parameter traffic of a HID bridge over its three feature
// reports: 0x87 short commands, 0x93 data both ways, 0x97 extended commands. Each operation is
// one complete exchange on the caller's thread (the library mutex held) and returns 1 or 0; a
// request beyond what a report can carry is refused before anything is sent.
#pragma once

#include <cstdint>

#include "devlib/base/requests.h"

namespace devlib {

inline constexpr uint8_t kHidReportExtended = 0x97;

// Data bytes of the three reports.
inline constexpr size_t kHidCommandBytes = 4;
inline constexpr size_t kHidDataBytes = 40;

// What one I2C request carries: the extended read report 6 bytes around the sub-address and its
// reply 39 data bytes after the count; the extended write 6 bytes around sub-address and data.
inline constexpr size_t kExtendedReadMaxSubAddr = 34;
inline constexpr size_t kExtendedReadMaxData = 39;
// Reply byte 0 of an extended read, the count of bytes the device returned, is at most 38: a
// read of 39 never succeeds.
inline constexpr uint8_t kMaxExtendedReplyCount = 0x26;
inline constexpr size_t kExtendedWriteMaxBytes = 34;

// Asks the chip id; gen is 1 when the exchange fails.
int hidreg_GetChipGen(void* handle, uint8_t* gen);
int hidreg_RegRead(void* handle, RegRequest* request);
int hidreg_RegWrite(void* handle, RegRequest* request);
int hidreg_ParamRead(void* handle, RegRequest* request);
int hidreg_ParamWrite(void* handle, RegRequest* request);
// extended: the library's HID-only I2C entry points; it skips the bus-error check of the legacy
// form and sends its extended command codes.
int hidreg_I2cReadEx(void* handle, I2cRequest* request, bool extended);
int hidreg_I2cWriteEx(void* handle, I2cRequest* request, bool extended);
// Bit 4 (0x10) of register 0x0005 after a legacy I2C transfer. A register read that fails
// counts as a bus error: the transfer cannot be shown to have worked.
uint32_t hidreg_I2cBusError(void* handle);
int hidreg_SpiCmdRead(void* handle, SpiCmdRequest* request);
int hidreg_SpiCmdWrite(void* handle, SpiCmdRequest* request);

}  // namespace devlib
