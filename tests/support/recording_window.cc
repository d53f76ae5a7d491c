#include "support/recording_window.h"

namespace testing_support {

bool RecordingWindow::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard lock(mutex_);
    if (post_fails_) return false;
    messages_.push_back({msg, wparam, lparam});
  }
  posted_.notify_all();
  return true;
}

int RecordingWindow::MessageBox(std::string_view text, std::string_view caption, uint32_t type) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({std::string(text), std::string(caption), type});
  if (answers_.empty()) return port::kIdOk;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingWindow::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void RecordingWindow::SetPostFails(bool fails) {
  std::lock_guard lock(mutex_);
  post_fails_ = fails;
}

std::vector<PostedMessage> RecordingWindow::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<ShownMessageBox> RecordingWindow::MessageBoxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

void RecordingWindow::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  boxes_.clear();
  answers_.clear();
}

bool RecordingWindow::WaitFor(const std::function<bool(const std::vector<PostedMessage>&)>& done,
                              std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [&] { return done(messages_); });
}

}  // namespace testing_support
