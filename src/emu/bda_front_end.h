// The bridge behind a BDA receiver driver: a BDA receiver filter that answers the BDA property
// set {846A4C4E-76D8-42EC-A333-121F365A4DA8}. Property 0x1036 carries I2C transfers, and to
// address 0xFF the chip's registers by an 8-bit index; chips of version 0xA0 and later also
// take a 16-bit index through the register pair 0x1005 (select) and 0x1006 (data). The driver
// fails a transfer the I2C device did not acknowledge.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "emu/chip.h"
#include "emu/ks_front_end.h"

namespace emu {

class BdaFrontEnd final : public KsPropertyFrontEnd {
 public:
  static constexpr std::array<uint8_t, 16> kPropertySet = {0x4E, 0x4C, 0x6A, 0x84, 0xD8, 0x76,
                                                           0xEC, 0x42, 0xA3, 0x33, 0x12, 0x1F,
                                                           0x36, 0x5A, 0x4D, 0xA8};
  static constexpr uint8_t kChipAddress = 0xFF;
  static constexpr uint8_t kWideIndexVersion = 0xA0;

  // chip outlives this front end; its version decides whether the register pair exists.
  explicit BdaFrontEnd(Chip& chip)
      : KsPropertyFrontEnd(kPropertySet, KsCategory::kBdaReceiver,
                           {KsNodeKind::kTuner, KsNodeKind::kDemodulator},
                           u"USB BDA Receiver Bridge"),
        chip_(chip) {}

  KsStatus Get(uint32_t id, std::span<uint8_t> body) override;
  KsStatus Set(uint32_t id, std::span<const uint8_t> body) override;

 private:
  bool Answers(uint32_t id) const;
  KsStatus BlockGet(std::span<uint8_t> body);
  KsStatus BlockSet(std::span<const uint8_t> body);

  Chip& chip_;
  SelectedRegister selected_;
};

}  // namespace emu
