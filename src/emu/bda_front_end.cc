/*
 * Turns the driver's property gets and sets into register or I2C work on the chip. Get and Set
 * first ask Answers whether the id exists and only then open a Chip::Transfer, so an unknown id
 * costs no transfer while a malformed body does. The block property goes to BlockGet or BlockSet,
 * where the target address picks registers or bus. The register pair takes two steps: a set of the
 * select property stores index and length in selected_, and later gets and sets of the data
 * property use that selection.
 */
#include "emu/bda_front_end.h"

#include <vector>

namespace emu {
namespace {

enum : uint32_t {
  kRegSelect = 0x1005,
  kRegData = 0x1006,
  kBlock = 0x1036,
};

bool ValidLen(uint32_t len) {
  return len >= 1 && len <= 4;
}

KsStatus Status(bool ok) {
  return ok ? KsStatus::kOk : KsStatus::kRefused;
}

}  // namespace

bool BdaFrontEnd::Answers(uint32_t id) const {
  if (id == kBlock) return true;
  return (id == kRegSelect || id == kRegData) && chip_.config().version >= kWideIndexVersion;
}

KsStatus BdaFrontEnd::Get(uint32_t id, std::span<uint8_t> body) {
  if (!Answers(id) || id == kRegSelect) return KsStatus::kUnknownProperty;
  // A failed transfer still crossed the wire: it counts.
  Chip::Transfer transfer(chip_);
  if (!transfer.ok()) return KsStatus::kRefused;
  if (id == kBlock) return BlockGet(body);
  return Status(selected_.Read(chip_, body));
}

KsStatus BdaFrontEnd::Set(uint32_t id, std::span<const uint8_t> body) {
  if (!Answers(id)) return KsStatus::kUnknownProperty;
  Chip::Transfer transfer(chip_);
  if (!transfer.ok()) return KsStatus::kRefused;
  if (id == kBlock) return BlockSet(body);
  if (id == kRegData) return Status(selected_.Write(chip_, body));
  if (body.size() < kWordBodyBytes) return KsStatus::kRefused;
  // (16-bit index << 8) | Len
  const uint32_t word = BodyWord(body, 0);
  // The word 0x00123402 selects index 0x1234 with length 2; bits 24 and up are dropped by the cast
  // below.
  if (!ValidLen(word & 0xFF)) return KsStatus::kRefused;
  selected_.Select(static_cast<uint16_t>(word >> 8), static_cast<uint8_t>(word & 0xFF));
  return KsStatus::kOk;
}

KsStatus BdaFrontEnd::BlockGet(std::span<uint8_t> body) {
  const auto block = ParseBlock(body);
  if (!block) return KsStatus::kRefused;
  std::vector<uint8_t> data(block->read, 0);
  if (block->target == kChipAddress) {
    // The register index, then the value low byte first.
    if (block->sent != 1 || !ValidLen(block->read)) return KsStatus::kRefused;
    const auto len = static_cast<uint8_t>(block->read);
    const uint32_t value = chip_.RegRead(block->payload[0], len);
    for (uint8_t i = 0; i < len; ++i)
      data[i] = static_cast<uint8_t>(value >> (8 * i));
  } else {
    const auto dev = static_cast<uint8_t>(block->target);
    // With a payload, those bytes go out first as the sub-address and the read follows in the same
    // operation.
    const bool ack = block->payload.empty() ? chip_.I2cRead(dev, data)
                                            : chip_.I2cWriteRead(dev, block->payload, data);
    if (!ack) return KsStatus::kRefused;
  }
  PutPayload(body, data);
  return KsStatus::kOk;
}

KsStatus BdaFrontEnd::BlockSet(std::span<const uint8_t> body) {
  const auto block = ParseBlock(body);
  if (!block || block->read != 0) return KsStatus::kRefused;
  if (block->target != kChipAddress)
    return Status(chip_.I2cWrite(static_cast<uint8_t>(block->target), block->payload));
  // One index byte, then 1 to 4 value bytes, low byte first: 05 34 12 writes 0x1234 with length 2
  // to register 0x05.
  if (block->sent < 2 || !ValidLen(block->sent - 1)) return KsStatus::kRefused;
  const auto len = static_cast<uint8_t>(block->sent - 1);
  uint32_t value = 0;
  for (uint8_t i = 0; i < len; ++i)
    value |= uint32_t{block->payload[1 + i]} << (8 * i);
  chip_.RegWrite(block->payload[0], len, value);
  return KsStatus::kOk;
}

}  // namespace emu
