// Reads, programs, erases, write enable and block protection of the SPI flash.
#include "devlib/storage/sflash.h"

#include <array>
#include <span>

#include "platform/tick_timer.h"

#include "devlib/storage/sflash_wire.h"

namespace devlib {
namespace {

using namespace sflash_wire;

constexpr uint8_t kStatusBusyWel = kStatusBusy | kStatusWel;

bool SendCommand(int index, uint8_t command) {
  return Send(index, std::span(&command, 1));
}

bool SendAddressed(int index, uint8_t command, uint32_t address) {
  return Send(index, AddressedCommand(command, address));
}

bool WaitReady(int index) {
  return WaitStatus(index, kStatusBusyWel, 0);
}

// The end of every erase: wait for it, then drop the latch (its result is not the erase's).
int FinishErase(int index) {
  if (!WaitReady(index)) return 0;
  sflash_WriteDisable(index);
  return 1;
}

// A command that failed on the way (a lost transfer; chip select is released then) is sent
// again whole, from its write enable, until it goes through or kStatusWaitMs have passed: a
// piece is never sent again alone inside a command. A part may still be busy with what the
// failed try got as far as starting, and ignores a write enable meanwhile: a try after the first
// waits for it.
template <typename Command>
bool Retried(int index, Command command) {
  port::TickTimer timer;
  bool again = false;
  do {
    if ((!again || WaitStatus(index, kStatusBusy, 0)) && command()) return true;
    again = true;
  } while (!timer.Reached(kStatusWaitMs));
  return false;
}

}  // namespace

int sflash_Dev_Read(int index, uint32_t address, uint32_t count, uint8_t* destination) {
  if ((count != 0 && destination == nullptr) || !InAddressSpace(address, count)) return 0;
  // A read cut short goes on with a new read command where it stopped; it fails once
  // kStatusWaitMs pass without a byte.
  const std::span<uint8_t> out(destination, count);
  port::TickTimer timer;
  size_t done = 0;
  while (true) {
    const size_t got =
        ReadArrayPart(index, address + static_cast<uint32_t>(done), out.subspan(done));
    done += got;
    if (done == out.size()) return 1;
    if (got != 0) timer = port::TickTimer();
    if (timer.Reached(kStatusWaitMs)) return 0;
  }
}

int sflash_Read(int /*reserved*/, uint32_t address, uint32_t count, uint8_t* destination) {
  return sflash_Dev_Read(0, address, count, destination);
}

int sflash_WriteEnable(int index) {
  return SendCommand(index, kWriteEnable) && WaitStatus(index, kStatusBusyWel, kStatusWel) ? 1 : 0;
}

int sflash_WriteDisable(int index) {
  return SendCommand(index, kWriteDisable) && WaitReady(index) ? 1 : 0;
}

int sflash_Unprotect(int index) {
  uint8_t status = 0;
  if (!ReadStatus(index, &status)) return 0;
  if ((status & kStatusBp) != 0) {
    const std::array<uint8_t, 2> write{kWriteStatus, static_cast<uint8_t>(status & 0xF3)};
    if (!Send(index, write) || !WaitStatus(index, kStatusBp | kStatusBusy, 0)) return 0;
  }
  return sflash_WriteEnable(index);
}

int sflash_Protect(int index) {
  uint8_t status = 0;
  if (!ReadStatus(index, &status)) return 0;
  if ((status & kStatusBp) == kStatusBp) return 1;
  const std::array<uint8_t, 2> write{kWriteStatus, static_cast<uint8_t>(status | kStatusBp)};
  return Send(index, write) && WaitStatus(index, kStatusBp, kStatusBp) ? 1 : 0;
}

int sflash_SetProtection(int index, int protect) {
  // Setting the bits again is harmless, and a flash left writable after a job is not.
  return Retried(index,
                 [&] {
                   return sflash_WriteEnable(index) &&
                          (protect == 1 ? sflash_Protect(index) : sflash_Unprotect(index)) &&
                          sflash_WriteDisable(index);
                 })
             ? 1
             : 0;
}

int sflash_WaitIdle(int index) {
  return sflash_wire::WaitStatus(index, sflash_wire::kStatusBusy, 0) ? 1 : 0;
}

int sflash_SetWriteEnable(int index, int enable) {
  return enable == 1 ? sflash_WriteEnable(index) : sflash_WriteDisable(index);
}

int sflash_PageProgram(int index, uint32_t address, uint32_t count, const uint8_t* source) {
  if ((count != 0 && source == nullptr) || !InAddressSpace(address, count)) return 0;
  // Programming the same bytes again changes nothing a first program has set.
  if (!Retried(index, [&] {
        return sflash_WriteEnable(index) &&
               ProgramArray(index, address, std::span(source, count)) && WaitReady(index);
      })) {
    return 0;
  }
  sflash_WriteDisable(index);
  return 1;
}

int sflash_SectorErase(int index, uint32_t address) {
  if (!InAddressSpace(address, 1)) return 0;
  return Retried(index,
                 [&] {
                   return sflash_WriteEnable(index) && sflash_Unprotect(index) &&
                          SendAddressed(index, kSectorErase, address) && FinishErase(index);
                 })
             ? 1
             : 0;
}

int sflash_BlockErase(int index, uint32_t address) {
  if (!InAddressSpace(address, 1)) return 0;
  if (!sflash_WriteEnable(index)) return 0;
  sflash_Unprotect(index);
  std::array<uint8_t, 3> id{};
  ReadId(index, id);
  if (!SendAddressed(index, kBlockErase, address)) return 0;
  return FinishErase(index);
}

int sflash_ChipErase(int index) {
  if (!sflash_WriteEnable(index)) return 0;
  sflash_Unprotect(index);
  if (!SendCommand(index, kChipErase)) return 0;
  return FinishErase(index);
}

}  // namespace devlib
