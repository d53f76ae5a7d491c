#include "cli/job_display.h"

#include "cli/terminal.h"

namespace cli {
namespace {

// An EEPROM job posts after every 32 bytes; a terminal needs far fewer redraws than that.
constexpr std::chrono::milliseconds kRedrawEvery{50};

}  // namespace

JobDisplay::JobDisplay(std::ostream& out, std::ostream& err, bool lines, bool bar)
    : out_(out), err_(err), lines_(lines), bar_(bar) {}

void JobDisplay::Status(const std::string& text) {
  if (text == state_.phase) return;
  state_.phase = text;
  if (lines_) {
    // Out and err share the terminal: the bar goes before the line and comes back below it.
    Erase();
    out_ << text << '\n';
    out_.flush();
  }
  Draw(true);
}

void JobDisplay::Show(const fwjob::FwProgressView& view) {
  if (view.rangeMax) state_.rangeMax = *view.rangeMax;
  if (view.position) state_.position = *view.position;
  if (view.bytes) state_.bytes = *view.bytes;
  if (view.status) {
    Status(*view.status);
  } else {
    Draw(false);
  }
}

void JobDisplay::Finish() {
  Erase();
}

void JobDisplay::Draw(bool now) {
  if (!bar_) return;
  const auto at = std::chrono::steady_clock::now();
  if (!now && drawn_ && at - last_draw_ < kRedrawEvery) return;
  last_draw_ = at;
  state_.seconds = std::chrono::duration<double>(at - start_).count();
  err_ << '\r' << FormatProgressBar(state_, TerminalColumns() - 1) << "\033[K";
  err_.flush();
  drawn_ = true;
}

void JobDisplay::Erase() {
  if (!drawn_) return;
  err_ << "\r\033[K";
  err_.flush();
  drawn_ = false;
}

}  // namespace cli
