#include "shell/posted_queue.h"

namespace shell {

bool PostedQueue::Push(const PostedMessage& message) {
  // The wake happens under the lock, so once Close() has returned no pusher can still be
  // reaching for the receiver.
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  pending_.push_back(message);
  if (!woken_) woken_ = wake_();
  return true;
}

void PostedQueue::Rearm() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  woken_ = (next_ < taking_.size() || !pending_.empty()) && wake_();
}

std::optional<PostedMessage> PostedQueue::TakeOrIdle() {
  if (next_ == taking_.size()) {
    taking_.clear();
    next_ = 0;
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
      // Idle: the next push wakes the receiver again.
      woken_ = false;
      return std::nullopt;
    }
    taking_.swap(pending_);
  }
  return taking_[next_++];
}

void PostedQueue::DeliverAll(const std::function<void(const PostedMessage&)>& deliver) {
  while (std::optional<PostedMessage> message = TakeOrIdle())
    deliver(*message);
}

void PostedQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
}

}  // namespace shell
