// The bridge's HID side: feature reports 0x87 (short command), 0x93 (data out, replies in) and
// 0x97 (extended command), as the device sees them. This is the API the emulated HID port backend
// drives: feature buffers carry the report ID in byte 0 on the way in, and a get hands back the
// reply from byte 0 (these bridges put data, not the report ID, there).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "emu/chip.h"
#include "emu/device_config.h"

namespace emu {

struct HidAttributes {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version_number = 0;
};

class HidFrontEnd {
 public:
  static constexpr uint8_t kShortReportId = 0x87;
  static constexpr uint8_t kDataReportId = 0x93;
  static constexpr uint8_t kExtendedReportId = 0x97;
  static constexpr size_t kShortLength = 4;  // data bytes after the report ID
  static constexpr size_t kDataLength = 40;
  static constexpr size_t kExtendedLength = 40;
  static constexpr size_t kMaxTransfer = 64;

  // legacy and the VID/PID come from config; chip outlives this front end.
  HidFrontEnd(Chip& chip, const DeviceConfig& config);

  // report: ID in byte 0, then the data; shorter data is zero-filled, longer than the report is
  // cut (at most 64 bytes). false when the transfer fails or the device refuses the report.
  bool SetFeature(std::span<const uint8_t> report);
  // buffer: ID in byte 0 (only 0x93 can be read). Filled from byte 0 with the reply, zero after
  // it. false, buffer untouched, when the transfer fails or the report is refused.
  bool GetFeature(std::span<uint8_t> buffer);

  std::span<const uint8_t> ReportDescriptor() const { return descriptor_; }
  HidAttributes Attributes() const { return attributes_; }
  bool Present() const { return chip_.Present(); }
  uint64_t TransferCount() const { return chip_.TransferCount(); }

 private:
  using Block = std::array<uint8_t, kDataLength>;
  // What a following 0x93 set carries, as announced by the last command.
  enum class DataStage { kNone, kRegWrite8, kRegWrite16, kParamWrite, kI2cWrite, kSpiWrite, kEcho };

  bool OnShortCommand(const Block& data);
  bool OnExtendedCommand(const Block& data);
  bool OnData(const Block& data);
  void ReplyValue(uint32_t value);

  Chip& chip_;
  const bool legacy_;
  const uint8_t gen_;
  const HidAttributes attributes_;
  const std::vector<uint8_t> descriptor_;
  DataStage stage_ = DataStage::kNone;
  Block reply_{};
};

}  // namespace emu
