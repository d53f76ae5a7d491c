// The bridge's UVC side: a video function whose extension unit (the maker's, variant 0) carries
// register, I2C, SPI and custom-command traffic, as the device sees UVC class requests. SET_CUR
// and GET_CUR reach a unit's control; a refused request is a stall. A `uvc-vx` device carries
// the VX5210 unit instead, a `uvc-zekta` device the ZEKTA unit.
//
// The variable-length controls take a SET_CUR exactly as long as the transfer-length control
// says, and a GET_CUR exactly as long as the reply their last SET_CUR asked for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emu/chip.h"
#include "emu/device_config.h"
#include "emu/vx_unit.h"
#include "emu/zekta_unit.h"

namespace emu {

enum class UvcUnitType { kCameraTerminal, kProcessingUnit, kExtensionUnit, kOutputTerminal };

struct UvcUnit {
  uint8_t id = 0;
  UvcUnitType type = UvcUnitType::kCameraTerminal;
  std::array<uint8_t, 16> guid{};  // guidExtensionCode of an extension unit, as on the wire
};

class UvcFrontEnd {
 public:
  // {5A215226-3289-4156-894A-5C557CDF9664} as the unit descriptor carries it.
  static constexpr std::array<uint8_t, 16> kBridgeUnitGuid = {0x26, 0x52, 0x21, 0x5A, 0x89, 0x32,
                                                              0x56, 0x41, 0x89, 0x4A, 0x5C, 0x55,
                                                              0x7C, 0xDF, 0x96, 0x64};
  static constexpr uint8_t kBridgeUnitId = 3;
  static constexpr size_t kBlockLength = 32;  // the fixed-length controls
  static constexpr size_t kMaxVariableLength = 64;

  // legacy and the register forms come from config; chip outlives this front end.
  UvcFrontEnd(Chip& chip, const DeviceConfig& config);

  // The units in descriptor order: camera terminal, processing unit, the bridge's extension
  // unit, output terminal; the VX5210 unit comes last, as node 3.
  std::span<const UvcUnit> Units() const { return units_; }
  std::u16string FriendlyName() const { return u"USB Video Bridge"; }

  bool SetCur(uint8_t unit, uint8_t selector, std::span<const uint8_t> data);
  bool GetCur(uint8_t unit, uint8_t selector, std::span<uint8_t> data);

  // The VX5210 unit of a `uvc-vx` device, else null; for tests.
  VxUnit* vx() { return vx_.get(); }

 private:
  bool OnSet(uint8_t selector, std::span<const uint8_t> data);
  bool Answers(uint8_t selector) const;
  void Reply(uint8_t selector, std::vector<uint8_t> bytes);

  Chip& chip_;
  const bool legacy_;
  const uint8_t forms_;
  const std::array<UvcUnit, 4> units_;
  uint8_t xfer_len_ = 1;
  // The reply the last read control's SET_CUR prepared, and that control.
  uint8_t reply_selector_ = 0;
  std::vector<uint8_t> reply_;
  std::unique_ptr<VxUnit> vx_;
  std::unique_ptr<ZektaUnit> zekta_;
};

}  // namespace emu
