// The memory control of the bridge protocol: address, data pieces, length, commit; the three
// bridge registers a memory write needs changed, saved and put back; the CRC-checked block
// writes and the block read.
#include <algorithm>
#include <initializer_list>

#include "devlib/transport/xub.h"
#include "platform/clock.h"

namespace devlib {
namespace {

constexpr size_t kPieceBytes = 32;
constexpr int kWriteAttempts = 3;
constexpr uint32_t kRetryWaitMs = 50;

constexpr uint16_t kRegUnlock = 0xBF76;
constexpr uint16_t kRegMode = 0x0109;
constexpr uint16_t kRegLock = 0x0107;

// The registers as the last preparation found them. A preparation and its restore run on one
// thread, and threads may write to different bridges at once: one set per thread.
struct SavedRegs {
  uint8_t unlock = 0;
  uint8_t lock = 0;
  uint8_t mode = 0;
};
thread_local SavedRegs g_saved;

// A memory-control request: the command, its operands, 0xFF after them.
XubBlock MemoryRequest(uint8_t command, std::initializer_list<uint8_t> operands = {}) {
  XubBlock block;
  block.fill(0xFF);
  block[0] = command;
  std::copy(operands.begin(), operands.end(), block.begin() + 1);
  return block;
}

bool Send(port::KsControl* control, uint8_t command, std::initializer_list<uint8_t> operands = {}) {
  return xub_Set(control, kXubMemoryControl, kXubNode, MemoryRequest(command, operands));
}

bool SendWord(port::KsControl* control, uint8_t command, uint16_t word) {
  return Send(control, command, {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
}

// The data in 0x01 requests of up to 32 bytes; a short piece keeps 0xFF behind its data.
bool SendData(port::KsControl* control, const uint8_t* source, size_t count) {
  size_t sent = 0;
  do {
    const size_t piece = std::min(kPieceBytes, count - sent);
    XubBlock block = MemoryRequest(0x01);
    std::copy_n(source + sent, piece, block.begin() + 1);
    if (!xub_Set(control, kXubMemoryControl, kXubNode, block)) return false;
    sent += piece;
  } while (sent < count);
  return true;
}

// Address, data, length, then the bridge's CRC of what it received against ours.
int WriteChecked(port::KsControl* control, uint16_t address, const uint8_t* source, uint16_t length,
                 uint8_t commit, bool finish) {
  if (control == nullptr) return kXubNullHandle;
  if (length != 0 && source == nullptr) return kXubCheckFailed;
  if (!SendWord(control, 0x00, address) || !SendData(control, source, length) ||
      !SendWord(control, 0x02, length) || !Send(control, 0x03))
    return kXubCheckFailed;
  XubBlock answer{};
  if (!xub_Get(control, kXubMemoryControl, kXubNode, answer)) return kXubCheckFailed;
  const auto bridge_crc = static_cast<uint16_t>(answer[0] | answer[1] << 8);
  if (bridge_crc != xub_Crc16(source, length, 1)) return kXubCheckFailed;
  if (!Send(control, commit)) return kXubCheckFailed;
  if (finish) {
    if (!Send(control, static_cast<uint8_t>(commit + 1))) return kXubCheckFailed;
    port::Sleep(1);
  }
  return kXubOk;
}

}  // namespace

bool xub_PrepareWrite(port::KsControl* control) {
  uint8_t value = 0;
  if (xub_CtlRegRead(control, kRegUnlock, &value) != 0) return false;
  g_saved.unlock = value;
  if (xub_CtlRegWrite(control, kRegUnlock, 0x20) != 0) return false;
  // From here a failure puts the unlock register back: a bridge left unlocked by a write that
  // never happened would take stray memory writes.
  const auto undo = [control] {
    xub_CtlRegWrite(control, kRegUnlock, g_saved.unlock);
    return false;
  };
  if (xub_CtlRegRead(control, kRegMode, &value) != 0) return undo();
  g_saved.mode = value;
  if (xub_CtlRegWrite(control, kRegMode, static_cast<uint16_t>((value & 0x4F) | 0xA0)) != 0)
    return undo();
  // A failed read of the lock register is not checked: the lock is cleared all the same, and
  // the restore then writes 0.
  value = 0;
  xub_CtlRegRead(control, kRegLock, &value);
  g_saved.lock = value;
  if (xub_CtlRegWrite(control, kRegLock, static_cast<uint16_t>(value & 0xFE)) == 0) return true;
  xub_CtlRegWrite(control, kRegMode, g_saved.mode);
  return undo();
}

bool xub_RestoreRegs(port::KsControl* control) {
  return xub_CtlRegWrite(control, kRegUnlock, g_saved.unlock) == 0 &&
         xub_CtlRegWrite(control, kRegLock, g_saved.lock) == 0 &&
         xub_CtlRegWrite(control, kRegMode, g_saved.mode) == 0;
}

bool xub_MemWrite(port::KsControl* control, uint16_t address, const uint8_t* source,
                  uint8_t count) {
  if (control == nullptr || (count != 0 && source == nullptr)) return false;
  if (!xub_PrepareWrite(control)) return false;
  bool written = false;
  for (int attempt = 0; attempt < kWriteAttempts && !written; ++attempt) {
    if (attempt > 0) port::Sleep(kRetryWaitMs);
    written = SendWord(control, 0x00, address) && SendData(control, source, count) &&
              SendWord(control, 0x02, count) && Send(control, 0x10);
  }
  // Put back what the preparation changed, whether the data went in or not.
  const bool restored = xub_RestoreRegs(control);
  return written && restored;
}

int xub_BlockWrite(port::KsControl* control, const uint8_t* source, uint16_t length,
                   uint16_t block) {
  return WriteChecked(control, static_cast<uint16_t>(length * block), source, length, 0x10, true);
}

int xub_AreaWrite(port::KsControl* control, uint8_t area, const uint8_t* source, uint16_t length,
                  uint16_t block) {
  static constexpr uint16_t kAreaBase[] = {0xDF00, 0xD000, 0xC000};
  if (control == nullptr) return kXubNullHandle;
  if (area >= std::size(kAreaBase)) return kXubCheckFailed;
  return WriteChecked(control, static_cast<uint16_t>(kAreaBase[area] + length * block), source,
                      length, 0x20, false);
}

int xub_BlockRead(port::KsControl* control, uint8_t* destination, uint16_t length, uint16_t block) {
  if (control == nullptr) return kXubNullHandle;
  // The answer carries at most 32 data bytes after its status.
  if (length > kPieceBytes || (length != 0 && destination == nullptr)) return kXubTransferFailed;
  if (!SendWord(control, 0x00, static_cast<uint16_t>(length * block)) ||
      !SendWord(control, 0x02, length) || !Send(control, 0x12))
    return kXubTransferFailed;
  XubBlock answer{};
  if (!xub_Get(control, kXubMemoryControl, kXubNode, answer)) return kXubTransferFailed;
  // Data behind a bad status is not data.
  if (answer[0] != 1) return kXubBadStatus;
  std::copy_n(answer.begin() + 1, length, destination);
  return kXubOk;
}

}  // namespace devlib
