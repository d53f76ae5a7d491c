/*
 * Plays the extension unit of the emulated bridge by turning SET_CUR requests into chip operations
 * and answering GET_CUR from what they left behind. A read runs at once in its set, which stores
 * the reply together with the selector that asked for it; the get only hands over those bytes.
 * Variable-length requests depend on an earlier transfer-length set, which fixes how long they
 * must be. When a VX or ZEKTA unit was built, both calls go to it and the selectors, lengths and
 * reply here are not used.
 */
#include "emu/uvc_front_end.h"

#include <algorithm>

namespace emu {
namespace {

// Controls of the bridge's extension unit.
enum : uint8_t {
  kXferLen = 0x01,
  kRegRead = 0x02,
  kRegWrite = 0x03,
  kI2cRead = 0x04,
  kI2cWrite = 0x05,
  kSpiRead = 0x08,
  kSpiWrite = 0x09,
  kXdataRead = 0x0A,
  kXdataWrite = 0x0B,
  kI2cReadEx = 0x14,
  kI2cWriteEx = 0x15,
  kXdataExRead = 0x1A,
  kXdataExWrite = 0x1B,
  kCustomRead = 0x1D,
  kCustomWrite = 0x1E,
};

// Header bytes around the data of the extended I2C controls: 0x00, DevAddr, flag, SubAddrLen,
// then DataLen after the sub-address.
constexpr size_t kExHeader = 5;
constexpr size_t kMaxExReadData = 31;

// The header a variable-length request carries before any data: the index and Len of a register
// request, the target, count and flag of the others. A shorter one stalls.
size_t RequestHeaderBytes(uint8_t selector) {
  return selector == kRegRead || selector == kRegWrite ? 2 : 3;
}

// Picks the length rule in SetCur: these selectors must match xfer_len_, the others a full block.
// The transfer-length control is neither and is handled there by itself.
bool IsVariableLength(uint8_t selector) {
  switch (selector) {
    case kRegRead:
    case kRegWrite:
    case kI2cRead:
    case kI2cWrite:
    case kSpiRead:
    case kSpiWrite:
    case kXdataRead:
    case kXdataWrite:
      return true;
    default:
      return false;
  }
}

// The upper bound also keeps the shifts in ValueBytes and ValueAt at 24 bits or less, within a
// 32-bit value.
bool ValidLen(uint8_t len) {
  return len >= 1 && len <= 4;
}

// Lowest byte first, with zeros up to size, which must be at least len: value 0x1234 with len 2
// and size 32 gives 34 12 and thirty zeros.
std::vector<uint8_t> ValueBytes(uint32_t value, uint8_t len, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  for (uint8_t i = 0; i < len; ++i)
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// Inverse of ValueBytes. It does no bounds check, so the caller must make sure that at + len bytes
// are there.
uint32_t ValueAt(std::span<const uint8_t> data, size_t at, uint8_t len) {
  uint32_t value = 0;
  for (uint8_t i = 0; i < len; ++i)
    value |= uint32_t{data[at + i]} << (8 * i);
  return value;
}

uint16_t Index16(std::span<const uint8_t> data) {
  return static_cast<uint16_t>(data[0] | data[1] << 8);
}

// The ZEKTA unit takes the bridge unit's place in the order, while the VX unit follows the output
// terminal. All three extension units share one id, so SetCur and GetCur need just one unit check.
std::array<UvcUnit, 4> UnitsFor(Transport transport) {
  const UvcUnit camera{1, UvcUnitType::kCameraTerminal, {}};
  const UvcUnit processing{2, UvcUnitType::kProcessingUnit, {}};
  const UvcUnit output{4, UvcUnitType::kOutputTerminal, {}};
  const uint8_t unit = UvcFrontEnd::kBridgeUnitId;
  switch (transport) {
    case Transport::kUvcVx:
      return {camera, processing, output, {unit, UvcUnitType::kExtensionUnit, VxUnit::kGuid}};
    case Transport::kUvcZekta:
      return {camera, processing, {unit, UvcUnitType::kExtensionUnit, ZektaUnit::kGuid}, output};
    default:
      return {camera,
              processing,
              {unit, UvcUnitType::kExtensionUnit, UvcFrontEnd::kBridgeUnitGuid},
              output};
  }
}

}  // namespace

UvcFrontEnd::UvcFrontEnd(Chip& chip, const DeviceConfig& config)
    : chip_(chip),
      legacy_(config.legacy),
      forms_(config.xu_forms),
      units_(UnitsFor(config.transport)) {
  if (config.transport == Transport::kUvcVx) {
    vx_ = std::make_unique<VxUnit>(chip, config.state_dir.empty());
  } else if (config.transport == Transport::kUvcZekta) {
    zekta_ = std::make_unique<ZektaUnit>(chip);
  }
}

// Selectors this configuration has; SetCur and GetCur both stall the rest. legacy_ removes the
// extended I2C controls, and the extended register forms too even if their bit in forms_ is set.
bool UvcFrontEnd::Answers(uint8_t selector) const {
  switch (selector) {
    case kRegRead:
    case kRegWrite:
      return (forms_ & kXuFormReg) != 0;
    case kXdataRead:
    case kXdataWrite:
      return (forms_ & kXuFormXdata) != 0;
    case kXdataExRead:
    case kXdataExWrite:
      return !legacy_ && (forms_ & kXuFormEx) != 0;
    case kI2cReadEx:
    case kI2cWriteEx:
      return !legacy_;
    case kXferLen:
    case kI2cRead:
    case kI2cWrite:
    case kSpiRead:
    case kSpiWrite:
    case kCustomRead:
    case kCustomWrite:
      return true;
    default:
      return false;
  }
}

void UvcFrontEnd::Reply(uint8_t selector, std::vector<uint8_t> bytes) {
  reply_selector_ = selector;
  reply_ = std::move(bytes);
}

bool UvcFrontEnd::SetCur(uint8_t unit, uint8_t selector, std::span<const uint8_t> data) {
  // A stalled request still crossed the wire: it counts as a transfer.
  Chip::Transfer transfer(chip_);
  if (!transfer.ok() || unit != kBridgeUnitId) return false;
  if (vx_) return vx_->Set(selector, data);
  if (zekta_) return zekta_->Set(selector, data);
  if (!Answers(selector)) return false;
  const size_t expected = selector == kXferLen         ? 1
                          : IsVariableLength(selector) ? xfer_len_
                                                       : kBlockLength;
  if (data.size() != expected) return false;
  if (IsVariableLength(selector) && data.size() < RequestHeaderBytes(selector)) return false;
  // Selector 0 is none of the controls, so GetCur matches nothing until Reply runs again. A
  // transfer-length set keeps the reply, so it may come between a read request and its get.
  if (selector != kXferLen) reply_selector_ = 0;  // a new request drops the unread reply
  return OnSet(selector, data);
}

bool UvcFrontEnd::GetCur(uint8_t unit, uint8_t selector, std::span<uint8_t> data) {
  Chip::Transfer transfer(chip_);
  if (!transfer.ok() || unit != kBridgeUnitId) return false;
  if (vx_) return vx_->Get(selector, data);
  if (zekta_) return zekta_->Get(selector, data);
  if (!Answers(selector)) return false;
  if (selector == kXferLen) {
    if (data.size() != 1) return false;
    data[0] = xfer_len_;
    return true;
  }
  // The get must name the control that made the reply and ask for its exact size. Reading does not
  // clear it, so the same get can be repeated until another request drops it.
  if (selector != reply_selector_ || data.size() != reply_.size()) return false;
  std::copy(reply_.begin(), reply_.end(), data.begin());
  return true;
}

bool UvcFrontEnd::OnSet(uint8_t selector, std::span<const uint8_t> data) {
  switch (selector) {
    case kXferLen:
      if (data[0] == 0 || data[0] > kMaxVariableLength) return false;
      xfer_len_ = data[0];
      return true;
    case kRegRead:  // index low, Len
      if (!ValidLen(data[1])) return false;
      Reply(selector, ValueBytes(chip_.RegRead(data[0], data[1]), data[1], data[1]));
      return true;
    case kXdataRead:  // index low, index high, Len
      if (!ValidLen(data[2])) return false;
      Reply(selector, ValueBytes(chip_.RegRead(Index16(data), data[2]), data[2], data[2]));
      return true;
    case kXdataExRead:
      if (!ValidLen(data[2])) return false;
      Reply(selector, ValueBytes(chip_.RegRead(Index16(data), data[2]), data[2], kBlockLength));
      return true;
    case kRegWrite:  // index low, Len, value
      // The set must end exactly with the value: Len 2 needs four bytes, so the transfer length
      // must have been set to 4.
      if (!ValidLen(data[1]) || data.size() != data[1] + 2u) return false;
      chip_.RegWrite(data[0], data[1], ValueAt(data, 2, data[1]));
      return true;
    case kXdataWrite:
      if (!ValidLen(data[2]) || data.size() != data[2] + 3u) return false;
      chip_.RegWrite(Index16(data), data[2], ValueAt(data, 3, data[2]));
      return true;
    case kXdataExWrite:
      if (!ValidLen(data[2])) return false;
      chip_.RegWrite(Index16(data), data[2], ValueAt(data, 3, data[2]));
      return true;
    case kI2cRead: {  // DevAddr, count, 0x01; the acknowledge is read from register 0x05
      std::vector<uint8_t> bytes(data[1], 0);
      // A missing acknowledge does not stall this control; the reply still has count bytes.
      chip_.I2cRead(data[0], bytes);
      Reply(selector, std::move(bytes));
      return true;
    }
    case kI2cWrite:  // DevAddr, count, flag, bytes
      if (data.size() != data[1] + 3u) return false;
      chip_.I2cWrite(data[0], data.subspan(3));
      return true;
    case kSpiRead: {  // target, count, EndFlag
      std::vector<uint8_t> bytes(data[1], 0);
      chip_.SpiRead(data[0], bytes);
      if (data[2] != 0) chip_.SpiEnd(data[0]);
      Reply(selector, std::move(bytes));
      return true;
    }
    case kSpiWrite:  // target, count, EndFlag, bytes
      if (data.size() != data[1] + 3u) return false;
      chip_.SpiWrite(data[0], data.subspan(3));
      if (data[2] != 0) chip_.SpiEnd(data[0]);
      return true;
    case kI2cReadEx: {
      const size_t sub_len = data[3];
      // Checked before DataLen is read, since its position depends on SubAddrLen: at most 27,
      // which puts DataLen at byte 31. With SubAddrLen 2 the sub-address is bytes 4 and 5 and
      // DataLen is byte 6.
      if (kExHeader + sub_len > kBlockLength) return false;
      const size_t asked = data[4 + sub_len];
      if (asked > kMaxExReadData) return false;
      const auto sub = data.subspan(4, sub_len);
      std::vector<uint8_t> block(kBlockLength, 0);
      const size_t count = chip_.CountedReadLength(asked);
      const auto out = std::span(block).subspan(1, count);
      const bool ack =
          sub.empty() ? chip_.I2cRead(data[1], out) : chip_.I2cWriteRead(data[1], sub, out);
      // Byte 0 counts the data that follows; 0 tells the host nothing was acknowledged.
      if (ack) {
        block[0] = static_cast<uint8_t>(count);
      } else {
        std::fill(block.begin(), block.end(), 0);
      }
      Reply(selector, std::move(block));
      return true;
    }
    case kI2cWriteEx: {
      const size_t sub_len = data[3];
      if (kExHeader + sub_len > kBlockLength) return false;
      const size_t count = data[4 + sub_len];
      // Header, sub-address and data must fit the block together: with SubAddrLen 2, up to 25 data
      // bytes.
      if (kExHeader + sub_len + count > kBlockLength) return false;
      std::vector<uint8_t> bytes(data.begin() + 4, data.begin() + 4 + sub_len);
      // Skips the DataLen byte, so sub-address and data go out as one I2C write.
      bytes.insert(bytes.end(), data.begin() + 5 + sub_len, data.begin() + 5 + sub_len + count);
      // The host learns of a missing acknowledge only from a stall; it then retries through the
      // legacy control, which checks register 0x05.
      return chip_.I2cWrite(data[1], bytes);
    }
    case kCustomRead:
      // The command block comes back as the reply.
      Reply(selector, std::vector<uint8_t>(data.begin(), data.end()));
      return true;
    // Accepted without a chip operation; it leaves no reply, so a get on it stalls.
    case kCustomWrite:
      return true;
    default:
      return false;
  }
}

}  // namespace emu
