#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

constexpr int kBarCells = 24;

}  // namespace

std::string FormatProgressBar(const ProgressBarState& state, size_t width) {
  // Positions past the range happen (a flash erase counts sector addresses against 0xFFFF).
  const int64_t position = std::clamp<int64_t>(state.position, 0, state.rangeMax);
  const int percent = state.rangeMax == 0 ? 0 : static_cast<int>(position * 100 / state.rangeMax);
  const int filled =
      state.rangeMax == 0 ? 0 : static_cast<int>(position * kBarCells / state.rangeMax);

  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarCells - filled), '-') + "]";
  char number[32];
  std::snprintf(number, sizeof number, " %3d%%  ", percent);
  line += number;

  std::string tail;
  if (!state.bytes.empty()) tail += "  " + state.bytes;
  std::snprintf(number, sizeof number, "  %.1f s", state.seconds);
  tail += number;

  const size_t room = width > line.size() + tail.size() ? width - line.size() - tail.size() : 0;
  std::string phase = state.phase;
  if (phase.size() > room) phase = room > 3 ? phase.substr(0, room - 3) + "..." : std::string();
  line += phase + tail;
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace cli
