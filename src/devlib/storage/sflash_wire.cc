#include "devlib/storage/sflash_wire.h"

#include <algorithm>
#include <atomic>

#include "devlib/base/library_state.h"
#include "devlib/core/entry_points.h"
#include "platform/tick_timer.h"

namespace devlib::sflash_wire {
namespace {

// The part sits on chip select 0.
constexpr uint8_t kTarget = 0;

// Devices whose chip select may still be active after a failed step (a split command, or the
// command phase of a read). Whatever command came next would be clocked into that one, as
// program data or read dummies, and could then seem to succeed with wrong data; so chip select
// is released before the failure is reported, and until that has worked nothing else is sent.
std::array<std::atomic<bool>, kMaxDevices> g_select_held{};

std::atomic<bool>* SelectHeld(int index) {
  return index >= 0 && index < kMaxDevices ? &g_select_held[static_cast<size_t>(index)] : nullptr;
}

bool ReleaseSelect(int index) {
  const bool released =
      ovVidHidCls_Dev_SPI_CmdWrite(index, kTarget, 1, 0, nullptr, 0, nullptr) == S_OK;
  if (std::atomic<bool>* held = SelectHeld(index)) held->store(!released);
  return released;
}

// Before the first step of every command.
bool Begin(int index) {
  const std::atomic<bool>* held = SelectHeld(index);
  return held == nullptr || !held->load() || ReleaseSelect(index);
}

bool Step(int index, HResult result) {
  if (result == S_OK) return true;
  ReleaseSelect(index);
  return false;
}

bool Write(int index, bool end, std::span<const uint8_t> command, std::span<const uint8_t> data) {
  std::array<uint8_t, 4> cmd{};
  std::array<uint8_t, kStepDataBytes> bytes{};
  std::copy(command.begin(), command.end(), cmd.begin());
  std::copy(data.begin(), data.end(), bytes.begin());
  return Step(index, ovVidHidCls_Dev_SPI_CmdWrite(index, kTarget, end ? 1 : 0,
                                                  static_cast<uint8_t>(command.size()), cmd.data(),
                                                  static_cast<uint8_t>(data.size()), bytes.data()));
}

bool Read(int index, bool end, std::span<const uint8_t> command, std::span<uint8_t> out) {
  std::array<uint8_t, 4> cmd{};
  std::copy(command.begin(), command.end(), cmd.begin());
  return Step(index, ovVidHidCls_Dev_SPI_CmdRead(index, kTarget, end ? 1 : 0,
                                                 static_cast<uint8_t>(command.size()), cmd.data(),
                                                 static_cast<uint8_t>(out.size()), out.data()));
}

}  // namespace

void ResetSelectStateForTest() {
  for (std::atomic<bool>& held : g_select_held)
    held.store(false);
}

std::array<uint8_t, 4> AddressedCommand(uint8_t command, uint32_t address) {
  return {command, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address)};
}

bool Send(int index, std::span<const uint8_t> bytes) {
  return Begin(index) && Write(index, true, {}, bytes);
}

bool ReadStatus(int index, uint8_t* status) {
  const uint8_t command = kReadStatus;
  return Begin(index) && Read(index, true, std::span(&command, 1), std::span(status, 1));
}

bool ReadId(int index, std::span<uint8_t, 3> id) {
  const uint8_t command = kReadId;
  return Begin(index) && Read(index, true, std::span(&command, 1), id);
}

bool WaitStatus(int index, uint8_t mask, uint8_t value) {
  port::TickTimer timer;
  while (!timer.Reached(kStatusWaitMs)) {
    uint8_t status = 0;
    if (ReadStatus(index, &status) && (status & mask) == value) return true;
  }
  return false;
}

size_t ReadArrayPart(int index, uint32_t address, std::span<uint8_t> out) {
  const std::array<uint8_t, 4> command = AddressedCommand(kRead, address);
  if (!Begin(index)) return 0;
  if (out.size() <= kStepDataBytes) return Read(index, true, command, out) ? out.size() : 0;
  if (!Write(index, false, command, {})) return 0;
  for (size_t done = 0; done < out.size();) {
    const size_t piece = std::min<size_t>(kStepDataBytes, out.size() - done);
    if (!Read(index, done + piece == out.size(), {}, out.subspan(done, piece))) return done;
    done += piece;
  }
  return out.size();
}

bool ReadArray(int index, uint32_t address, std::span<uint8_t> out) {
  return ReadArrayPart(index, address, out) == out.size();
}

bool ProgramArray(int index, uint32_t address, std::span<const uint8_t> data) {
  const std::array<uint8_t, 4> command = AddressedCommand(kPageProgram, address);
  if (!Begin(index)) return false;
  if (data.size() <= kStepDataBytes) return Write(index, true, command, data);
  if (!Write(index, false, command, {})) return false;
  for (size_t done = 0; done < data.size();) {
    const size_t piece = std::min<size_t>(kStepDataBytes, data.size() - done);
    if (!Write(index, done + piece == data.size(), {}, data.subspan(done, piece))) return false;
    done += piece;
  }
  return true;
}

}  // namespace devlib::sflash_wire
