// The job engine's device connection: the library opened for the dialog, and register access on
// device 0 through it. Each call returns 1 for success and 0 for failure.
#pragma once

#include <cstdint>

namespace fwjob {

// (Re)opens the library; 1 only when it found at least one device.
int fwjob_OpenDevice();
void fwjob_CloseDevice();
int fwjob_GetFwVersion(uint8_t* major, uint8_t* minor);
// len 1 to 4 bytes.
int fwjob_RegRead(uint16_t reg, uint8_t len, uint32_t* value);
int fwjob_RegWrite(uint16_t reg, uint8_t len, uint32_t value);

}  // namespace fwjob
