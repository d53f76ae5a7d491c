// The one line a job shows on a terminal while it runs, redrawn in place.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

struct ProgressBarState {
  std::string phase;      // the status text
  int32_t position = 0;   // progress bar position
  uint16_t rangeMax = 0;  // the bar runs 0..rangeMax; 0 shows an empty bar
  std::string bytes;      // the byte count text ("4096 bytes"), may be empty
  double seconds = 0;     // time since the job started
};

// "[########----------------]  33%  Download Firmware to EEPROM Page_0.  4096 bytes  1.2 s",
// at most width columns (the phase text is shortened to fit).
std::string FormatProgressBar(const ProgressBarState& state, size_t width);

}  // namespace cli
