/*
 * Drives the write-protect bit by a fresh read into g_gpio, a change of that one bit and a write
 * of the low byte, so the other seven bits go out as read.
 */
#include "fwjob/write_protect.h"

#include "fwjob/device_connection.h"
#include "fwjob/progress_view.h"

uint32_t g_gpio = 0;

namespace {

constexpr uint16_t kRegGpioOut = 0x80;
constexpr uint16_t kRegGpioIn = 0x84;
// Bit 7 as a mask; the same number as kRegGpioOut, but not a register.
constexpr uint32_t kWriteProtectBit = 0x80;

}  // namespace

bool fwjob_HoldWriteProtect() {
  if (!fwjob_RegRead(kRegGpioIn, 1, &g_gpio)) return false;
  g_gpio &= ~kWriteProtectBit;
  return fwjob_RegWrite(kRegGpioOut, 1, g_gpio & 0xFF) == 1;
}

std::optional<std::string> fwjob_ReleaseWriteProtect() {
  if (!fwjob_RegRead(kRegGpioIn, 1, &g_gpio)) return std::string(kGpioReadErrorText);
  g_gpio |= kWriteProtectBit;
  if (!fwjob_RegWrite(kRegGpioOut, 1, g_gpio & 0xFF)) return std::string(kGpioWriteErrorText);
  return std::nullopt;
}
