// The maker's UVC extension unit (XU variant 0): register, I2C, SPI and custom-command traffic
// as KS property requests to the unit's topology node. The handle is the capture filter's
// control interface (port::KsControl); the node id is the library's one for variant 0. Every
// operation runs under the library mutex and returns 1 or 0; a request beyond what a control
// carries is refused before anything is sent.
#pragma once

#include <cstdint>
#include <span>

#include "devlib/base/guid.h"
#include "devlib/base/requests.h"

namespace devlib {

// Controls of the unit.
enum XuSelector : uint8_t {
  XU_XFER_LEN = 0x01,
  XU_REG_READ = 0x02,
  XU_REG_WRITE = 0x03,
  XU_I2C_READ = 0x04,
  XU_I2C_WRITE = 0x05,
  XU_SPI_READ = 0x08,
  XU_SPI_WRITE = 0x09,
  XU_XDATA_READ = 0x0A,
  XU_XDATA_WRITE = 0x0B,
  XU_I2C_READ_EX = 0x14,
  XU_I2C_WRITE_EX = 0x15,
  XU_XDATA_EX_READ = 0x1A,
  XU_XDATA_EX_WRITE = 0x1B,
  XU_CUSTOM_CMD_READ = 0x1D,
  XU_CUSTOM_CMD_WRITE = 0x1E,
};

// The fixed length of the 32-byte controls, and the longest variable-length set.
inline constexpr size_t kXuBlockBytes = 32;
inline constexpr size_t kXuMaxVariableBytes = 64;
// The extended I2C controls: sub-address and data of a write, or the sub-address of a read,
// behind a 5-byte header in one block; a read's reply holds the data after a count byte.
inline constexpr size_t kXuI2cExMaxBytes = kXuBlockBytes - 5;
inline constexpr size_t kXuI2cExMaxReadData = kXuBlockBytes - 1;

// One KSP_NODE request (KSPROPERTY_TYPE_GET or _SET with _TOPOLOGY); 1 when KsProperty
// succeeds. data is what a set sends or a get fills.
int xu_KsGet(void* handle, const Guid& set, uint32_t node, uint32_t selector,
             std::span<uint8_t> data);
int xu_KsSet(void* handle, const Guid& set, uint32_t node, uint32_t selector,
             std::span<const uint8_t> data);

int vidxu_SetXferLen(void* handle, uint8_t value);
int vidxu_ResetXferLen(void* handle);

// Extended XDATA, then XDATA, then the 8-bit register control, whichever the unit answers.
int vidxu_RegRead(void* handle, RegRequest* request);
int vidxu_RegWrite(void* handle, RegRequest* request);
// XDATA control only.
int vidxu_RegRead_Ex(void* handle, RegRequest* request);
int vidxu_RegWrite_Ex(void* handle, RegRequest* request);
// The extended control when the unit has it and the request fits, else the legacy one.
int vidxu_I2cRead(void* handle, I2cRequest* request);
int vidxu_I2cWrite(void* handle, I2cRequest* request);
int vidxu_SpiCmdRead(void* handle, SpiCmdRequest* request);
int vidxu_SpiCmdWrite(void* handle, SpiCmdRequest* request);
// gen is 1 when the chip-id read fails.
int vidxu_GetChipGen(void* handle, uint8_t* gen);
// Bit 4 (0x10) of register 0x0005 after a legacy I2C transfer; a read that fails counts as a
// bus error, since the transfer cannot be shown to have worked.
uint32_t vidxu_I2cBusError(void* handle);
// By the XU variant of the current device: variant 0 here, 1 and 2 in vidxu_vx.h.
int vidxu_Custom_CMD_Read(void* handle, CustomCmdBuffer* buffer);
int vidxu_Custom_CMD_Write(void* handle, CustomCmdBuffer* buffer);
// A 32-byte set of any selector; mode 0 or 1, anything else is refused.
int vidxu_RawSet(void* handle, uint8_t mode, uint8_t selector, std::span<const uint8_t, 32> data);

}  // namespace devlib
