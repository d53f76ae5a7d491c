#include "devlib/core/eeprom_write_enable.h"

#include "devlib/ovvidhidcls.h"

namespace devlib {
namespace {

constexpr uint16_t kRegGpio = 0x80;
constexpr uint32_t kWriteProtect = 0x80;

}  // namespace

EepromWriteEnable::EepromWriteEnable(int index) : index_(index) {
  if (ovVidHidCls_Dev_RegRead(index_, kRegGpio, 1, &gpio_) != S_OK) return;
  read_ = true;
  gpio_ &= 0xFF;
  uint32_t released = gpio_ & ~kWriteProtect;
  status_ = ovVidHidCls_Dev_RegWrite(index_, kRegGpio, 1, &released);
}

EepromWriteEnable::~EepromWriteEnable() {
  Restore();
}

HResult EepromWriteEnable::Restore() {
  if (!read_ || restored_) return S_OK;
  restored_ = true;
  uint32_t protect = gpio_ | kWriteProtect;
  return ovVidHidCls_Dev_RegWrite(index_, kRegGpio, 1, &protect);
}

}  // namespace devlib
