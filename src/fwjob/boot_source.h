// Which boot memory the worker's device (fwjob_DeviceIndex) starts from.
#pragma once

// True when register 0x05 bit 7 (the boot-source bit) reads set: SPI flash. A clear bit or a
// failed read means the I2C EEPROM.
bool fwjob_BootsFromFlash();
