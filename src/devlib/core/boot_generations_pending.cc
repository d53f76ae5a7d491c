// Stand-ins for the generation-2 and generation-5 boot-memory queries until their modules land:
// each fails without device traffic. Replace a function here by its module's definition.
#include "devlib/core/boot_generations.h"

namespace devlib {

HResult FwVersionGen2(uint8_t* /*major*/, uint8_t* /*minor*/) {
  return E_FAIL;
}
HResult UsbStringReadGen2(int /*index*/, int /*type*/,
                          std::span<char16_t, kUsbStringChars> /*out*/) {
  return E_FAIL;
}
HResult UsbStringWriteGen2(int /*index*/, int /*type*/, std::u16string_view /*text*/) {
  return E_FAIL;
}

// Once the device configuration exists this reports 0xFF.0xFF with status 0 when it cannot be
// read; without it there is nothing to report.
HResult FwVersionGen5(uint8_t* /*major*/, uint8_t* /*minor*/) {
  return E_FAIL;
}
HResult UsbStringReadGen5(int /*index*/, int /*type*/,
                          std::span<char16_t, kUsbStringChars> /*out*/) {
  return E_FAIL;
}
HResult UsbStringWriteGen5(int /*index*/, int /*type*/, std::u16string_view /*text*/) {
  return E_FAIL;
}

}  // namespace devlib
