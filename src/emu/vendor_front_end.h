// The bridge behind a vendor capture driver: a video input filter that answers the vendor-video
// property set {85548EFB-86C8-4E57-B2FA-802B1B86C2AA}. A register is selected (0x1005) and then
// read or written (0x1006); I2C and SPI reads are a request (0x1029, 0x102B) whose result the
// next get of the data property (0x102A, 0x102C) collects, and writes are one set of the data
// property. The driver fails a transfer the I2C device did not acknowledge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emu/chip.h"
#include "emu/ks_front_end.h"

namespace emu {

class VendorFrontEnd final : public KsPropertyFrontEnd {
 public:
  static constexpr std::array<uint8_t, 16> kPropertySet = {0xFB, 0x8E, 0x54, 0x85, 0xC8, 0x86,
                                                           0x57, 0x4E, 0xB2, 0xFA, 0x80, 0x2B,
                                                           0x1B, 0x86, 0xC2, 0xAA};

  // chip outlives this front end. The capture pins' units; the vendor's own node carries no
  // extension unit.
  explicit VendorFrontEnd(Chip& chip)
      : KsPropertyFrontEnd(kPropertySet, KsCategory::kVideoInput,
                           {KsNodeKind::kCameraTerminal, KsNodeKind::kProcessingUnit,
                            KsNodeKind::kDevSpecific, KsNodeKind::kOutputTerminal},
                           u"USB Video Capture Bridge"),
        chip_(chip) {}

  KsStatus Get(uint32_t id, std::span<uint8_t> body) override;
  KsStatus Set(uint32_t id, std::span<const uint8_t> body) override;

 private:
  KsStatus Select(std::span<const uint8_t> body);
  KsStatus I2cReadRequest(std::span<const uint8_t> body);
  KsStatus I2cWrite(std::span<const uint8_t> body);
  KsStatus SpiReadRequest(std::span<const uint8_t> body);
  KsStatus SpiWrite(std::span<const uint8_t> body);
  // Hands a prepared result to its get, once.
  static KsStatus Collect(std::optional<std::vector<uint8_t>>& result, std::span<uint8_t> body);

  Chip& chip_;
  SelectedRegister selected_;
  std::optional<std::vector<uint8_t>> i2c_result_;
  std::optional<std::vector<uint8_t>> spi_result_;
};

}  // namespace emu
