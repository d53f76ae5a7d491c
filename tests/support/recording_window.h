// A window for tests: keeps every posted message in order and answers message boxes from a
// script, recording what each box showed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace testing_support {

struct PostedMessage {
  uint32_t msg;
  uintptr_t wparam;
  intptr_t lparam;
  bool operator==(const PostedMessage&) const = default;
};

struct ShownMessageBox {
  std::string text;
  std::string caption;
  uint32_t type;
  bool operator==(const ShownMessageBox&) const = default;
};

class RecordingWindow : public port::Window {
 public:
  bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;
  int MessageBox(std::string_view text, std::string_view caption, uint32_t type) override;

  // The next message boxes answer these, in order; after them every box answers kIdOk.
  void QueueAnswer(int answer);
  // While set, PostMessage records nothing and fails, as for a window that has gone.
  void SetPostFails(bool fails);

  std::vector<PostedMessage> Messages() const;
  std::vector<ShownMessageBox> MessageBoxes() const;
  void Clear();

  // Waits until done(messages so far) holds; false when the time-out came first.
  bool WaitFor(const std::function<bool(const std::vector<PostedMessage>&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<PostedMessage> messages_;
  std::vector<ShownMessageBox> boxes_;
  std::deque<int> answers_;
  bool post_fails_ = false;
};

}  // namespace testing_support
