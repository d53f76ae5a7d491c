// Reads and writes relative to the code address, sector by sector.
#include <algorithm>
#include <array>

#include "devlib/storage/pvc2.h"
#include "devlib/storage/sflash.h"
#include "devlib/storage/sflash_wire.h"

namespace devlib {
namespace {

bool InFlash(const DeviceConfigState& state, uint32_t offset, uint32_t count) {
  return sflash_wire::InAddressSpace(state.CodeAddr, uint64_t{offset} + count);
}

}  // namespace

int Pvc2_ReadUserArea(int index, uint32_t offset, uint8_t* destination, uint32_t count) {
  DeviceConfigState state;
  if ((count != 0 && destination == nullptr) || !Pvc2_LoadConfig(index, &state)) return 0;
  if (!InFlash(state, offset, count)) return 0;
  return sflash_Dev_Read(index, state.CodeAddr + offset, count, destination);
}

int Pvc2_WriteUserArea(int index, uint32_t offset, const uint8_t* source, uint32_t count) {
  DeviceConfigState state;
  if ((count != 0 && source == nullptr) || !Pvc2_LoadConfig(index, &state)) return 0;
  // Checked whole, so a range that runs off the flash changes nothing.
  if (!InFlash(state, offset, count)) return 0;
  uint32_t address = state.CodeAddr + offset;
  std::array<uint8_t, kSFlashSectorSize> sector{};
  while (count > 0) {
    const uint32_t base = address & ~(kSFlashSectorSize - 1);
    const uint32_t piece = std::min(count, kSFlashSectorSize - (address - base));
    if (!sflash_Dev_Read(index, base, kSFlashSectorSize, sector.data())) return 0;
    std::copy_n(source, piece, sector.begin() + (address - base));
    if (!sflash_Update(index, base, kSFlashSectorSize, sector.data())) return 0;
    address += piece;
    source += piece;
    count -= piece;
  }
  return 1;
}

}  // namespace devlib
