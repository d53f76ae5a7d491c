#include "emu/faults.h"

namespace emu {

TransferFaults::TransferFaults(const FaultConfig& config) : config_(config), random_(config.seed) {}

bool TransferFaults::Count() {
  ++transfers_;
  if (config_.flaky <= 0.0) return true;
  // 53 random bits as a fraction in [0, 1): the same sequence for a seed on every platform.
  const double draw = static_cast<double>(random_() >> 11) * 0x1.0p-53;
  return draw >= config_.flaky;
}

TransferFaults::Leave TransferFaults::Due() const {
  if (config_.power_cut_after && transfers_ >= *config_.power_cut_after) return Leave::kPowerCut;
  if (config_.unplug_after && transfers_ >= *config_.unplug_after) return Leave::kUnplug;
  return Leave::kNone;
}

}  // namespace emu
