// The command line's window for a job. Workers post into a queue that the command's thread
// empties; message boxes become lines on the error stream. A question (OK and Cancel) is
// answered OK by --yes, by the operator on a terminal, and Cancel otherwise, and is printed
// with the answer taken: "File 0 CRC Checksum Error! Continue? [Cancel]".
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>

#include "platform/thread.h"
#include "platform/window.h"

namespace cli {

struct WindowMessage {
  uint32_t msg = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

class ConsoleWindow final : public port::Window {
 public:
  // terminal: where the operator's answers come from; null when nobody can answer.
  ConsoleWindow(std::ostream& err, bool yes, std::istream* terminal)
      : err_(err), yes_(yes), terminal_(terminal) {}

  bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;
  int MessageBox(std::string_view text, std::string_view caption, uint32_t type) override;

  // Hands every posted message to handle, in order, on the calling thread, until worker has
  // ended and everything it posted has been handled.
  void Pump(const port::Thread& worker, const std::function<void(const WindowMessage&)>& handle);

 private:
  int Ask(std::string_view text);

  std::ostream& err_;
  const bool yes_;
  std::istream* const terminal_;

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<WindowMessage> queue_;
};

}  // namespace cli
