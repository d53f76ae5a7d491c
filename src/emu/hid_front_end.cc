#include "emu/hid_front_end.h"

#include <algorithm>

#include "emu/hid_report_descriptor.h"

namespace emu {
namespace {

// Command codes in the first data byte of reports 0x87 and 0x97.
enum : uint8_t {
  kRegRead8 = 0x00,
  kRegWrite8 = 0x01,
  kI2cRead = 0x02,
  kI2cWrite = 0x03,
  kParamRead = 0x04,
  kParamWrite = 0x05,
  kI2cReadAlt = 0x06,
  kI2cWriteAlt = 0x07,
  kRegRead16 = 0x08,
  kRegWrite16 = 0x09,
  kSpiRead = 0x0A,
  kSpiWrite = 0x0B,
  kI2cReadEx = 0x0C,
  kI2cWriteEx = 0x0D,
  kCustomRead = 0x1D,
  kCustomWrite = 0x1E,
};

// Bytes a legacy I2C write or an SPI write phase carries after its 3-byte header.
constexpr size_t kMaxDataPayload = 37;
// Sub-address plus data bytes of an extended I2C report.
constexpr size_t kMaxExtendedI2c = 34;
constexpr size_t kMaxExtendedRead = 39;

bool ValidLen(uint8_t len) {
  return len >= 1 && len <= 4;
}

uint32_t ValueAt(const std::array<uint8_t, HidFrontEnd::kDataLength>& data, size_t at,
                 uint8_t len) {
  uint32_t value = 0;
  for (uint8_t i = 0; i < len; ++i)
    value |= uint32_t{data[at + i]} << (8 * i);
  return value;
}

}  // namespace

HidFrontEnd::HidFrontEnd(Chip& chip, const DeviceConfig& config)
    : chip_(chip),
      legacy_(config.legacy),
      gen_(config.gen),
      attributes_{config.vid, config.pid, config.version},
      descriptor_(BridgeHidReportDescriptor(!config.legacy)) {}

bool HidFrontEnd::SetFeature(std::span<const uint8_t> report) {
  if (report.empty() || report.size() > kMaxTransfer + 1) return false;
  // A refused report still crossed the wire: it counts as a transfer.
  Chip::Transfer transfer(chip_);
  if (!transfer.ok()) return false;
  const uint8_t id = report[0];
  Block data{};
  const auto payload = report.subspan(1);
  switch (id) {
    case kShortReportId:
      std::copy_n(payload.begin(), std::min(payload.size(), kShortLength), data.begin());
      return OnShortCommand(data);
    case kExtendedReportId:
      if (legacy_) return false;
      std::copy_n(payload.begin(), std::min(payload.size(), kExtendedLength), data.begin());
      return OnExtendedCommand(data);
    case kDataReportId:
      std::copy_n(payload.begin(), std::min(payload.size(), kDataLength), data.begin());
      return OnData(data);
    default:
      return false;
  }
}

bool HidFrontEnd::GetFeature(std::span<uint8_t> buffer) {
  if (buffer.empty()) return false;
  Chip::Transfer transfer(chip_);
  if (!transfer.ok() || buffer[0] != kDataReportId) return false;
  const size_t n = std::min(buffer.size(), reply_.size());
  std::copy_n(reply_.begin(), n, buffer.begin());
  std::fill(buffer.begin() + n, buffer.end(), 0);
  return true;
}

void HidFrontEnd::ReplyValue(uint32_t value) {
  reply_.fill(0);
  for (size_t i = 0; i < 4; ++i)
    reply_[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool HidFrontEnd::OnShortCommand(const Block& data) {
  stage_ = DataStage::kNone;
  switch (data[0]) {
    case kRegRead8:
      if (gen_ != 1 || !ValidLen(data[2])) return false;
      ReplyValue(chip_.RegRead(data[1], data[2]));
      return true;
    case kRegRead16:
      if (!ValidLen(data[3])) return false;
      ReplyValue(chip_.RegRead(static_cast<uint16_t>(data[1] | (data[2] << 8)), data[3]));
      return true;
    case kParamRead:
      if (!ValidLen(data[2])) return false;
      ReplyValue(chip_.ParamRead(data[1], data[2]));
      return true;
    case kI2cRead:
    case kI2cReadAlt: {
      const uint8_t count = data[2];
      if (count > kDataLength) return false;
      reply_.fill(0);
      chip_.I2cRead(data[1], std::span(reply_).first(count));
      return true;  // the acknowledge is read from register 0x05
    }
    case kSpiRead: {
      const uint8_t count = data[2];
      if (count > kDataLength) return false;
      reply_.fill(0);
      chip_.SpiRead(data[1], std::span(reply_).first(count));
      if (data[3] != 0) chip_.SpiEnd(data[1]);
      return true;
    }
    case kRegWrite8:
      if (gen_ != 1) return false;  // the 8-bit forms are the first generation's only
      stage_ = DataStage::kRegWrite8;
      return true;
    case kRegWrite16:
      stage_ = DataStage::kRegWrite16;
      return true;
    case kParamWrite:
      stage_ = DataStage::kParamWrite;
      return true;
    case kI2cWrite:
    case kI2cWriteAlt:
      stage_ = DataStage::kI2cWrite;
      return true;
    case kSpiWrite:
      stage_ = DataStage::kSpiWrite;
      return true;
    default:
      return false;
  }
}

bool HidFrontEnd::OnExtendedCommand(const Block& data) {
  stage_ = DataStage::kNone;
  switch (data[0]) {
    case kI2cReadEx: {
      // 0x0C, 0x00, DevAddr, flag, SubAddrLen, sub-address, DataLen
      const uint8_t dev = data[2];
      const size_t sub_len = data[4];
      if (sub_len > kMaxExtendedI2c) return false;
      const size_t asked = data[5 + sub_len];
      if (asked > kMaxExtendedRead) return false;
      const auto sub = std::span(data).subspan(5, sub_len);
      Block read{};
      const size_t count = chip_.CountedReadLength(asked);
      const auto out = std::span(read).first(count);
      const bool ack = sub.empty() ? chip_.I2cRead(dev, out) : chip_.I2cWriteRead(dev, sub, out);
      // Byte 0 counts the data that follows; 0 tells the host nothing was acknowledged.
      reply_.fill(0);
      if (ack) {
        reply_[0] = static_cast<uint8_t>(count);
        std::copy(out.begin(), out.end(), reply_.begin() + 1);
      }
      return true;
    }
    case kI2cWriteEx: {
      // 0x0D, 0x00, DevAddr, flag, SubAddrLen, sub-address, DataLen, data
      const size_t sub_len = data[4];
      if (sub_len > kMaxExtendedI2c) return false;
      const size_t count = data[5 + sub_len];
      if (sub_len + count > kMaxExtendedI2c) return false;
      std::array<uint8_t, kMaxExtendedI2c> bytes{};
      std::copy_n(data.begin() + 5, sub_len, bytes.begin());
      std::copy_n(data.begin() + 6 + sub_len, count, bytes.begin() + sub_len);
      // The host learns of a missing acknowledge only from a refused report, so refuse it; it
      // then retries through the legacy form, which checks register 0x05.
      if (!chip_.I2cWrite(data[2], std::span(bytes).first(sub_len + count))) return false;
      stage_ = DataStage::kEcho;  // the host repeats the block on report 0x93
      return true;
    }
    case kCustomRead:
      reply_.fill(0);
      return true;
    case kCustomWrite:
      stage_ = DataStage::kEcho;
      return true;
    default:
      return false;
  }
}

bool HidFrontEnd::OnData(const Block& data) {
  const DataStage stage = stage_;
  stage_ = DataStage::kNone;
  switch (stage) {
    case DataStage::kRegWrite8:
      if (!ValidLen(data[1])) return false;
      chip_.RegWrite(data[0], data[1], ValueAt(data, 2, data[1]));
      return true;
    case DataStage::kRegWrite16:
      if (!ValidLen(data[2])) return false;
      chip_.RegWrite(static_cast<uint16_t>(data[0] | (data[1] << 8)), data[2],
                     ValueAt(data, 3, data[2]));
      return true;
    case DataStage::kParamWrite:
      if (!ValidLen(data[1])) return false;
      chip_.ParamWrite(data[0], data[1], ValueAt(data, 2, data[1]));
      return true;
    case DataStage::kI2cWrite: {
      // DevAddr, byte count, flag, bytes; the acknowledge is read from register 0x05.
      if (data[1] > kMaxDataPayload) return false;
      chip_.I2cWrite(data[0], std::span(data).subspan(3, data[1]));
      return true;
    }
    case DataStage::kSpiWrite: {
      // Target, byte count, EndFlag, bytes
      if (data[1] > kMaxDataPayload) return false;
      chip_.SpiWrite(data[0], std::span(data).subspan(3, data[1]));
      if (data[2] != 0) chip_.SpiEnd(data[0]);
      return true;
    }
    case DataStage::kEcho:
      return true;
    case DataStage::kNone:
    default:
      return false;
  }
}

}  // namespace emu
