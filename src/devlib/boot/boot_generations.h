// The boot-memory queries of the generations whose boot memory is not reached through register,
// I2C and SPI requests: generation 2 reads it one byte per custom command 0xEE through the VX5210
// unit, generation 5 keeps its version and strings in its device configuration. Each
// generation's module defines its functions here; until it lands they fail.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "devlib/base/status.h"
#include "devlib/boot/boot_queries.h"

namespace devlib {

HResult FwVersionGen2(uint8_t* major, uint8_t* minor);
HResult UsbStringReadGen2(int index, int type, std::span<char16_t, kUsbStringChars> out);
HResult UsbStringWriteGen2(int index, int type, std::u16string_view text);

HResult FwVersionGen5(uint8_t* major, uint8_t* minor);
HResult UsbStringReadGen5(int index, int type, std::span<char16_t, kUsbStringChars> out);
HResult UsbStringWriteGen5(int index, int type, std::u16string_view text);

}  // namespace devlib
