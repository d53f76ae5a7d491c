/*
 * Maps the vendor driver's property gets and sets onto chip operations. Both entry points first
 * turn away ids not offered in that direction, then open a Chip::Transfer that spans the whole
 * operation, and only then dispatch. Three pieces of state link one call to the next: the selected
 * register, and one waiting result each for I2C and SPI, which a request fills and Collect
 * empties.
 */
#include "emu/vendor_front_end.h"

namespace emu {
namespace {

enum : uint32_t {
  kRegSelect = 0x1005,
  kRegData = 0x1006,
  kI2cReadRequest = 0x1029,
  kI2cData = 0x102A,
  kSpiReadRequest = 0x102B,
  kSpiData = 0x102C,
};

// Properties the driver knows, by direction; others never reach the device.
bool Answers(uint32_t id, bool get) {
  switch (id) {
    case kRegData:
    case kI2cData:
    case kSpiData:
      return true;
    case kRegSelect:
    case kI2cReadRequest:
    case kSpiReadRequest:
      return !get;
    default:
      return false;
  }
}

KsStatus Status(bool ok) {
  return ok ? KsStatus::kOk : KsStatus::kRefused;
}

}  // namespace

KsStatus VendorFrontEnd::Get(uint32_t id, std::span<uint8_t> body) {
  // An unknown property returns before the Transfer exists, so it is not counted as one.
  if (!Answers(id, true)) return KsStatus::kUnknownProperty;
  // A failed transfer still crossed the wire: it counts.
  Chip::Transfer transfer(chip_);
  if (!transfer.ok()) return KsStatus::kRefused;
  switch (id) {
    case kRegData:
      return Status(selected_.Read(chip_, body));
    case kI2cData:
      return Collect(i2c_result_, body);
    case kSpiData:
      return Collect(spi_result_, body);
    default:
      return KsStatus::kRefused;
  }
}

KsStatus VendorFrontEnd::Set(uint32_t id, std::span<const uint8_t> body) {
  if (!Answers(id, false)) return KsStatus::kUnknownProperty;
  Chip::Transfer transfer(chip_);
  if (!transfer.ok()) return KsStatus::kRefused;
  switch (id) {
    case kRegSelect:
      return Select(body);
    case kRegData:
      return Status(selected_.Write(chip_, body));
    case kI2cReadRequest:
      return I2cReadRequest(body);
    case kI2cData:
      return I2cWrite(body);
    case kSpiReadRequest:
      return SpiReadRequest(body);
    case kSpiData:
      return SpiWrite(body);
    default:
      return KsStatus::kRefused;
  }
}

KsStatus VendorFrontEnd::Select(std::span<const uint8_t> body) {
  if (body.size() < kWordBodyBytes) return KsStatus::kRefused;
  // (index low byte << 8) | width code 1, 2 or 4.
  const uint32_t word = BodyWord(body, 0);
  const auto width = static_cast<uint8_t>(word & 0xFF);
  if (width != 1 && width != 2 && width != 4) return KsStatus::kRefused;
  // A word of 0x7602 selects register 0x76 with width 2; bits above the low 16 are ignored.
  selected_.Select(static_cast<uint16_t>((word >> 8) & 0xFF), width);
  return KsStatus::kOk;
}

KsStatus VendorFrontEnd::I2cReadRequest(std::span<const uint8_t> body) {
  // Cleared before parsing, so that after a refused or unacknowledged request the get finds
  // nothing rather than the data of an earlier read.
  i2c_result_.reset();
  const auto block = ParseBlock(body);
  if (!block) return KsStatus::kRefused;
  std::vector<uint8_t> data(block->read, 0);
  const auto dev = static_cast<uint8_t>(block->target);
  const bool ack = block->payload.empty() ? chip_.I2cRead(dev, data)
                                          : chip_.I2cWriteRead(dev, block->payload, data);
  if (ack) i2c_result_ = std::move(data);
  return Status(ack);
}

KsStatus VendorFrontEnd::I2cWrite(std::span<const uint8_t> body) {
  const auto block = ParseBlock(body);
  // A set returns no data, so a block that asks for some is refused.
  if (!block || block->read != 0) return KsStatus::kRefused;
  return Status(chip_.I2cWrite(static_cast<uint8_t>(block->target), block->payload));
}

KsStatus VendorFrontEnd::SpiReadRequest(std::span<const uint8_t> body) {
  spi_result_.reset();
  const auto block = ParseBlock(body);
  // EndFlag, then the command bytes.
  if (!block || block->sent < 1) return KsStatus::kRefused;
  const auto target = static_cast<uint8_t>(block->target);
  // payload[0] is the EndFlag and is not sent to the target. The write, the read and the optional
  // end must keep this order, so that the data read answers the command.
  chip_.SpiWrite(target, block->payload.subspan(1));
  std::vector<uint8_t> data(block->read, 0);
  chip_.SpiRead(target, data);
  if (block->payload[0] != 0) chip_.SpiEnd(target);
  spi_result_ = std::move(data);
  return KsStatus::kOk;
}

KsStatus VendorFrontEnd::SpiWrite(std::span<const uint8_t> body) {
  const auto block = ParseBlock(body);
  // EndFlag, the command bytes, the data bytes.
  if (!block || block->sent < 1 || block->read != 0) return KsStatus::kRefused;
  const auto target = static_cast<uint8_t>(block->target);
  chip_.SpiWrite(target, block->payload.subspan(1));
  if (block->payload[0] != 0) chip_.SpiEnd(target);
  return KsStatus::kOk;
}

KsStatus VendorFrontEnd::Collect(std::optional<std::vector<uint8_t>>& result,
                                 std::span<uint8_t> body) {
  // Refusal keeps the result, so a get with too small a body can be repeated with a larger one.
  // After a success the reset makes the next get fail until a new request.
  if (!result || body.size() < kBlockBodyBytes) return KsStatus::kRefused;
  PutPayload(body, *result);
  result.reset();
  return KsStatus::kOk;
}

}  // namespace emu
