// Identification: the JEDEC ID looked up in the supported parts, retried for up to a second
// while the ID is unknown (a part that is still powering up reads as all ones).
#include <array>

#include "devlib/base/log.h"
#include "devlib/storage/sflash.h"
#include "devlib/storage/sflash_wire.h"
#include "platform/tick_timer.h"

namespace devlib {
namespace {

constexpr const char* kEntryName = "ovVidHidCls_SPI_Flash_GetInfo";

}  // namespace

const SFlashPart* sflash_Dev_Identify(int index) {
  port::TickTimer timer;
  while (!timer.Reached(sflash_wire::kIdentifyWaitMs)) {
    std::array<uint8_t, 3> id{};
    if (!sflash_wire::ReadId(index, id)) return nullptr;
    if (const SFlashPart* part = SFlashFindPart(id)) {
      Log("[%s] SPI FlashType : %s", kEntryName, part->name);
      return part;
    }
    Log("[%s] retry...", kEntryName);
  }
  Log("[%s] Read SFlash Info fail.", kEntryName);
  return nullptr;
}

int ovVidHidCls_SPI_Flash_GetInfo(int /*reserved*/, SFlashInfo* info) {
  return ovVidHidCls_Dev_SPI_Flash_GetInfo(0, info);
}

int ovVidHidCls_Dev_SPI_Flash_GetInfo(int index, SFlashInfo* info) {
  if (info == nullptr) return 0;
  const SFlashPart* part = sflash_Dev_Identify(index);
  if (part == nullptr) return 0;
  info->capacity = part->capacity;
  info->page_size = part->page_size;
  return 1;
}

}  // namespace devlib
