// The library's status-returning SPI flash reads and writes, on device 0.
#include <algorithm>

#include "devlib/boot/boot_memory.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/storage/sflash.h"

namespace devlib {
namespace {

using namespace boot_memory;

constexpr uint32_t kHeadLimit = 256;
constexpr uint32_t kConfigBlockSize = 256;

HResult Status(int result) {
  return result == 1 ? S_OK : E_FAIL;
}

// A program must not run past a page of the part, where it would wrap onto the page's start; a
// part with small pages gets the range in several programs.
HResult ProgramInPages(uint32_t address, std::span<const uint8_t> data) {
  const SFlashPart* part = sflash_Dev_Identify(0);
  if (part == nullptr || part->page_size == 0) return E_FAIL;
  size_t done = 0;
  while (done < data.size()) {
    const uint32_t at = address + static_cast<uint32_t>(done);
    const size_t room = part->page_size - at % part->page_size;
    const size_t count = std::min(room, data.size() - done);
    if (!sflash_PageProgram(0, at, static_cast<uint32_t>(count), data.data() + done)) return E_FAIL;
    done += count;
  }
  return S_OK;
}

}  // namespace

HResult ovVidHidCls_SPI_Flash_ReadHead(uint8_t offset, uint16_t len, uint8_t* out) {
  if (len > kHeadLimit || (len != 0 && out == nullptr)) return E_FAIL;
  return Status(sflash_Read(0, offset, len, out));
}

HResult ovVidHidCls_SPI_Flash_Read(uint32_t addr, uint32_t len, uint8_t* out) {
  return Status(sflash_Read(0, addr, len, out));
}

HResult ovVidHidCls_SPI_Flash_Write(uint32_t addr, uint16_t len, const uint8_t* data) {
  return Status(sflash_Update(0, addr, len, data));
}

HResult ovVidHidCls_SPI_Flash_WriteConfig(uint8_t offset, uint16_t len, const uint8_t* data) {
  if (uint32_t{offset} + len != kConfigBlockSize || data == nullptr) return E_FAIL;
  BootHeader header{};
  if (FlashRead(0, 0, header) != S_OK) return E_FAIL;
  const uint32_t block = FlashConfigBlock(header);
  if (offset == 0) return Status(sflash_Update(0, block, len, data));
  return ProgramInPages(block + offset, std::span(data, len));
}

}  // namespace devlib
