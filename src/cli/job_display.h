// What the operator sees of a running job: every new status text as a line on the output (not
// with --json), and on a terminal a progress bar line on the error stream, redrawn in place.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "cli/progress_bar.h"
#include "fwjob/progress_view.h"

namespace cli {

class JobDisplay {
 public:
  // lines: print status texts; bar: draw the progress bar (only ever on a terminal).
  JobDisplay(std::ostream& out, std::ostream& err, bool lines, bool bar);
  ~JobDisplay() { Finish(); }
  JobDisplay(const JobDisplay&) = delete;
  JobDisplay& operator=(const JobDisplay&) = delete;

  void Status(const std::string& text);
  void Show(const fwjob::FwProgressView& view);
  // Takes the bar off the screen; the error stream is then free for a line of its own.
  void Finish();

 private:
  void Draw(bool now);
  void Erase();

  std::ostream& out_;
  std::ostream& err_;
  const bool lines_;
  const bool bar_;
  bool drawn_ = false;
  ProgressBarState state_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace cli
