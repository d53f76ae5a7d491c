// Byte 2 of a boot header: the boot option flags a download builds from the job's device setting.
#pragma once

#include <cstdint>

// Bits 0 and 2 from the setting; bit 1 set only for layouts 5, 7 and 8 whose setting has bit 1
// clear.
uint8_t Fw_EepromFlagByte(uint8_t layout, uint8_t deviceSetting);
// Bits 0 and 2 from the setting.
uint8_t Fw_FlashFlagByte(uint8_t deviceSetting);
