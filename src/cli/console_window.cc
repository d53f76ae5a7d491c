#include "cli/console_window.h"

#include <chrono>
#include <string>

namespace cli {
namespace {

// How often the pump looks whether the worker has ended while nothing is posted. The thread
// port has no way to wake a waiter on a thread's end and a message at once.
constexpr std::chrono::milliseconds kEndPoll{5};

bool IsYes(std::string answer) {
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' '))
    answer.pop_back();
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

}  // namespace

bool ConsoleWindow::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({msg, wparam, lparam});
  }
  posted_.notify_one();
  return true;
}

int ConsoleWindow::MessageBox(std::string_view text, std::string_view, uint32_t type) {
  if ((type & 0xF) == port::kMbOkCancel) return Ask(text);
  err_ << "pelirow: " << text << '\n';
  err_.flush();
  return port::kIdOk;
}

int ConsoleWindow::Ask(std::string_view text) {
  if (!yes_ && terminal_ != nullptr) {
    err_ << text << " [y/N] ";
    err_.flush();
    std::string answer;
    const bool ok = std::getline(*terminal_, answer) && IsYes(answer);
    if (!*terminal_) err_ << '\n';  // end of input: the prompt's line is still open
    return ok ? port::kIdOk : port::kIdCancel;
  }
  err_ << text << (yes_ ? " [OK]" : " [Cancel]") << '\n';
  err_.flush();
  return yes_ ? port::kIdOk : port::kIdCancel;
}

void ConsoleWindow::Pump(const port::Thread& worker,
                         const std::function<void(const WindowMessage&)>& handle) {
  for (;;) {
    // Read before the queue is taken: a worker posts everything before it ends, so once it
    // has ended the batch taken next is the last one.
    const bool ended = !worker.StillActive();
    std::deque<WindowMessage> batch;
    {
      std::unique_lock lock(mutex_);
      if (!ended) posted_.wait_for(lock, kEndPoll, [this] { return !queue_.empty(); });
      batch.swap(queue_);
    }
    for (const WindowMessage& message : batch)
      handle(message);
    if (ended) return;
  }
}

}  // namespace cli
