// Byte-wise access to the VX5210 bridge's memory through its memory protocol.
#include <algorithm>
#include <array>

#include "devlib/core/access_slot.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/transport/xub.h"

namespace devlib {
namespace {

// Only a video-class device of XU variant 1 speaks the protocol; the address is 16 bits and a
// count is one byte, so anything wider is refused rather than cut short.
bool Serves(uint8_t index, uint32_t addr, uint32_t len, const uint8_t* buf) {
  const DeviceEntry* slot = DeviceSlot(index);
  return g_library.device_kind == DeviceKind::VideoClass && slot != nullptr &&
         slot->XuVariant == 1 && addr <= 0xFFFF && len <= 0xFF && addr + len <= 0x10000 &&
         (len == 0 || buf != nullptr);
}

}  // namespace

int ovVidHidCls_XuByteRead(uint8_t index, uint32_t addr, uint32_t len, uint8_t* buf) {
  if (!Serves(index, addr, len, buf)) return 0;
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kKeep,
                   [&](DeviceEntry& slot) {
                     return xub_MemRead(static_cast<port::KsControl*>(slot.Handle), buf,
                                        static_cast<uint16_t>(addr), static_cast<uint8_t>(len));
                   }) == S_OK
             ? 1
             : 0;
}

int ovVidHidCls_XuByteWrite(uint8_t index, uint32_t addr, uint32_t len, uint8_t* buf) {
  if (!Serves(index, addr, len, buf)) return 0;
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kKeep,
                   [&](DeviceEntry& slot) {
                     auto* const ks = static_cast<port::KsControl*>(slot.Handle);
                     const auto at = static_cast<uint16_t>(addr);
                     const auto count = static_cast<uint8_t>(len);
                     // Read back before success is reported: an acknowledged write is not
                     // yet a stored one.
                     std::array<uint8_t, 0xFF> back{};
                     return xub_MemWrite(ks, at, buf, count) &&
                            xub_MemRead(ks, back.data(), at, count) &&
                            std::equal(buf, buf + count, back.begin());
                   }) == S_OK
             ? 1
             : 0;
}

}  // namespace devlib
