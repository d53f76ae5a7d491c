// The window's posted messages: any thread pushes, the user-interface thread takes them in order.
// A push never waits for the receiver; it wakes the receiver once per batch, not per message.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace shell {

struct PostedMessage {
  uint32_t msg;
  uintptr_t wparam;
  intptr_t lparam;
  bool operator==(const PostedMessage&) const = default;
};

class PostedQueue {
 public:
  // wake runs on the pushing thread when the queue goes from idle to busy; it must arrange one
  // later call of DeliverAll on the receiving thread, and say false when it could not (the next
  // push then tries again, or the batch would wait for ever).
  explicit PostedQueue(std::function<bool()> wake) : wake_(std::move(wake)) {}

  // False once closed.
  bool Push(const PostedMessage& message);
  // Hands every message to deliver, in order, including those pushed meanwhile; the queue is
  // idle again when it returns.
  void DeliverAll(const std::function<void(const PostedMessage&)>& deliver);
  // The receiver is about to run a nested event loop (a modal box) from inside a delivery: what
  // is queued and what comes later reach it there, in order, as Windows delivers posted messages
  // under a message box.
  void Rearm();
  // Later pushes fail; what is queued is dropped.
  void Close();

 private:
  std::optional<PostedMessage> TakeOrIdle();

  std::function<bool()> wake_;
  std::mutex mutex_;
  std::vector<PostedMessage> pending_;
  std::vector<PostedMessage> taking_;  // the batch being delivered, owned by the receiver
  size_t next_ = 0;
  bool woken_ = false;
  bool closed_ = false;
};

}  // namespace shell
