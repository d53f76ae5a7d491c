/*
 * Drives one GPIO output bit by reading the pin levels and writing them back with just that bit
 * changed, so the other seven are written as they were read. When the read fails, nothing is
 * written.
 */
#include "cli/write_protect.h"

#include <cstdint>

#include "fwjob/device_connection.h"
#include "fwjob/progress_view.h"

namespace cli {
namespace {

constexpr uint16_t kRegGpioOut = 0x80;
constexpr uint16_t kRegGpioIn = 0x84;
constexpr uint32_t kWriteProtectBit = 0x80;

}  // namespace

bool ReleaseWriteProtection() {
  uint32_t gpio = 0;
  if (!fwjob_RegRead(kRegGpioIn, 1, &gpio)) return false;
  // Levels of 0xC5 are written back as 0x45.
  return fwjob_RegWrite(kRegGpioOut, 1, (gpio & 0xFF) & ~kWriteProtectBit) == 1;
}

std::optional<std::string> RestoreWriteProtection() {
  uint32_t gpio = 0;
  if (!fwjob_RegRead(kRegGpioIn, 1, &gpio)) return std::string(kGpioReadErrorText);
  // The reverse step: 0x45 becomes 0xC5.
  if (!fwjob_RegWrite(kRegGpioOut, 1, (gpio & 0xFF) | kWriteProtectBit)) {
    return std::string(kGpioWriteErrorText);
  }
  return std::nullopt;
}

}  // namespace cli
