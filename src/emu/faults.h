// A device's transfer count and the faults tied to it: random transfer failures, and the transfer
// after which the device leaves (unplugged, or its power cut).
#pragma once

#include <cstdint>
#include <random>

#include "emu/device_config.h"

namespace emu {

class TransferFaults {
 public:
  enum class Leave { kNone, kUnplug, kPowerCut };

  explicit TransferFaults(const FaultConfig& config);

  // Counts one transfer; false when it is to fail at random.
  bool Count();
  // Whether the device is due to leave once `transfers()` transfers have been served. A power cut
  // wins when both are due, since it also saves the memories.
  Leave Due() const;
  uint64_t transfers() const { return transfers_; }

 private:
  const FaultConfig config_;
  std::mt19937_64 random_;
  uint64_t transfers_ = 0;
};

}  // namespace emu
