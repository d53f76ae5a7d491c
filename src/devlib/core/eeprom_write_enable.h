// The boot EEPROM's write protection, lifted for one scope: register 0x80 bit 7 drives the
// EEPROM's write-protect pin, and while it is high the EEPROM takes writes and stores nothing.
#pragma once

#include <cstdint>

#include "devlib/core/status.h"

namespace devlib {

class EepromWriteEnable {
 public:
  // Reads register 0x80 of the device and clears bit 7.
  explicit EepromWriteEnable(int index);
  // Sets the protection again if Restore has not.
  ~EepromWriteEnable();
  EepromWriteEnable(const EepromWriteEnable&) = delete;
  EepromWriteEnable& operator=(const EepromWriteEnable&) = delete;

  // S_OK once the protection is lifted.
  HResult status() const { return status_; }
  // Sets bit 7 again on the value read; only the first call writes. Nothing to restore (the
  // register could not be read) is S_OK.
  HResult Restore();

 private:
  const int index_;
  uint32_t gpio_ = 0;
  bool read_ = false;
  bool restored_ = false;
  HResult status_ = E_FAIL;
};

}  // namespace devlib
