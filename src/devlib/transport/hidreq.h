// The 32-byte custom command of a HID bridge, over extended report 0x97 and data report 0x93.
#pragma once

#include "devlib/base/requests.h"

namespace devlib {

// Sends the command block in bytes 1..32; the reply replaces them. Byte 0 is left alone.
int hidreq_Custom_CMD_Read(void* handle, CustomCmdBuffer* buffer);
int hidreq_Custom_CMD_Write(void* handle, CustomCmdBuffer* buffer);

}  // namespace devlib
