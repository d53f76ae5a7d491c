// The extension units of XU variants 1 (VX5210) and 2 (ZEKTA). The register and I2C operations
// speak the VX5210 unit's command control on the variant-1 node whatever the device's variant;
// the dispatch decides which devices reach them. Every operation returns 1 or 0, and a request
// the unit cannot carry is refused before anything is sent.
#pragma once

#include <cstdint>

#include "devlib/base/requests.h"

namespace devlib {

// The VX5210 I2C commands carry one data byte, or two with the width bit.
inline constexpr uint8_t kVxMaxI2cData = 2;
inline constexpr uint8_t kVxMaxSubAddr = 2;

// A ZEKTA memory request: command class, 1, address, 0, count (at most 32), data.
struct ZektaCmdRecord {
  uint8_t Class = 0;
  uint8_t One = 1;
  uint8_t Address = 0;
  uint8_t Zero = 0;
  uint8_t Count = 0;
  uint8_t Data[32]{};
};
static_assert(sizeof(ZektaCmdRecord) == 37);

int vidxu_Vx_RegRead(void* handle, RegRequest* request);
int vidxu_Vx_RegWrite(void* handle, RegRequest* request);
int vidxu_Vx_I2cRead(void* handle, I2cRequest* request);
int vidxu_Vx_I2cWrite(void* handle, I2cRequest* request);
int vidxu_Zekta_RegRead(void* handle, ZektaCmdRecord* record);
int vidxu_Zekta_RegWrite(void* handle, ZektaCmdRecord* record);

// The custom commands of each unit; vidxu_Custom_CMD_Read/Write choose by the current device's
// variant.
int VxCustomRead(void* handle, CustomCmdBuffer* buffer);
int VxCustomWrite(void* handle, CustomCmdBuffer* buffer);
int ZektaCustomRead(void* handle, CustomCmdBuffer* buffer);
int ZektaCustomWrite(void* handle, CustomCmdBuffer* buffer);

}  // namespace devlib
