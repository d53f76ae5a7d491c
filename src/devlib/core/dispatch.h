// The dispatch: hands a request record to the transport operation of the table's device kind.
// The caller holds the library mutex; nothing here locks. Every function returns the
// transport's 1 or 0, and 0 for a kind that has no such operation.
#pragma once

#include <cstdint>

#include "devlib/base/library_state.h"
#include "devlib/base/requests.h"
#include "devlib/core/device_operations.h"

namespace devlib {

// Address-mode flag bits that choose the bus mode through chip register 6 (generation 1).
inline constexpr uint16_t kI2cFlagBusMode2 = 0x04;
inline constexpr uint16_t kI2cFlagBusMode1 = 0x20;

// One device kind's transport operations; a null entry fails the request.
struct TransportOps {
  const char* name = "";  // as users name the kind: hid, uvc, vendor, bda
  int (*reg_read)(void* handle, RegRequest* request) = nullptr;
  int (*reg_write)(void* handle, RegRequest* request) = nullptr;
  int (*i2c_read)(void* handle, I2cRequest* request) = nullptr;
  int (*i2c_write)(void* handle, I2cRequest* request) = nullptr;
  int (*spi_cmd_read)(void* handle, SpiCmdRequest* request) = nullptr;
  int (*spi_cmd_write)(void* handle, SpiCmdRequest* request) = nullptr;
  int (*custom_cmd_read)(void* handle, CustomCmdBuffer* buffer) = nullptr;
  int (*custom_cmd_write)(void* handle, CustomCmdBuffer* buffer) = nullptr;
  int (*param_read)(void* handle, RegRequest* request) = nullptr;
  int (*param_write)(void* handle, RegRequest* request) = nullptr;
  // The chip generation from the chip's id (1, 5 or 6).
  int (*chip_gen)(void* handle, uint8_t* gen) = nullptr;
  // Null: the table's path and no serial number.
  bool (*identity)(void* handle, DeviceIdentity* identity) = nullptr;
  // The system path alone, asking the device nothing; null: the table's path.
  bool (*path)(void* handle, std::u16string* path) = nullptr;
  // Null: the IDs in the table's path.
  bool (*usb_ids)(void* handle, uint16_t* vid, uint16_t* pid) = nullptr;
  I2cLimits i2c_read_limits;
  I2cLimits i2c_write_limits;
};

// The operations of a kind; null for a kind outside 1..4.
const TransportOps* TransportFor(DeviceKind kind);

int DispatchRegRead(void* handle, RegRequest* request);
int DispatchRegWrite(void* handle, RegRequest* request);
// Both first set the bus mode in register 6 when the request's flags ask for it.
int DispatchI2cRead(void* handle, I2cRequest* request);
int DispatchI2cWrite(void* handle, I2cRequest* request);
// The extended HID forms; fail on any other kind.
int DispatchHidI2cReadEx(void* handle, I2cRequest* request);
int DispatchHidI2cWriteEx(void* handle, I2cRequest* request);
int DispatchSpiCmdRead(void* handle, SpiCmdRequest* request);
int DispatchSpiCmdWrite(void* handle, SpiCmdRequest* request);
int DispatchCustomCmdRead(void* handle, CustomCmdBuffer* buffer);
int DispatchCustomCmdWrite(void* handle, CustomCmdBuffer* buffer);
int DispatchParamRead(void* handle, RegRequest* request);
int DispatchParamWrite(void* handle, RegRequest* request);
// Whether the transport of the table has a chip-id request at all.
bool DispatchHasChipGen();
int DispatchChipGen(void* handle, uint8_t* gen);

}  // namespace devlib
