// Posted messages: never lost, in order per sender, one wake-up per batch, and delivered in order
// also from inside a nested loop.
#include "shell/posted_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace shell {
namespace {

TEST(PostedQueueTest, ManySendersLoseNothingAndKeepTheirOrder) {
  constexpr int kSenders = 4;
  constexpr int kEach = 20000;
  std::atomic<int> wakes{0};
  PostedQueue queue([&wakes] { return ++wakes > 0; });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&queue, s] {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(queue.Push({static_cast<uint32_t>(s), static_cast<uintptr_t>(i), 0}));
    });
  }
  std::map<uint32_t, uintptr_t> next;
  int delivered = 0;
  int batches = 0;
  while (delivered < kSenders * kEach) {
    ++batches;
    queue.DeliverAll([&](const PostedMessage& m) {
      EXPECT_EQ(m.wparam, next[m.msg]) << "sender " << m.msg;
      next[m.msg] = m.wparam + 1;
      ++delivered;
    });
  }
  for (std::thread& sender : senders)
    sender.join();
  queue.DeliverAll([&](const PostedMessage&) { ++delivered; });
  EXPECT_EQ(delivered, kSenders * kEach);
  EXPECT_LE(wakes, batches + 1) << "a wake-up per batch, not per message";

  queue.Close();
  EXPECT_FALSE(queue.Push({1, 2, 3}));
}

// A handler that runs a modal box runs a nested event loop: what is queued behind its message and
// what arrives meanwhile is delivered there, in order, not after the box has closed.
TEST(PostedQueueTest, ANestedLoopUnderAModalBoxKeepsDelivering) {
  int wakes = 0;
  PostedQueue queue([&wakes] { return ++wakes > 0; });
  for (uint32_t m = 1; m <= 3; ++m)
    ASSERT_TRUE(queue.Push({m, 0, 0}));
  std::vector<uint32_t> order;
  const std::function<void(const PostedMessage&)> deliver = [&](const PostedMessage& m) {
    order.push_back(m.msg);
    if (m.msg != 1) return;
    const int before = wakes;
    queue.Rearm();
    EXPECT_EQ(wakes, before + 1) << "messages 2 and 3 still wait";
    queue.DeliverAll(deliver);  // the box's own event loop
    ASSERT_TRUE(queue.Push({4, 0, 0}));
    EXPECT_EQ(wakes, before + 2) << "a message posted under the box wakes the loop again";
    queue.DeliverAll(deliver);
  };
  queue.DeliverAll(deliver);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4}));
}

// A wake-up the receiver never got (its queue full, its window not there yet) must not leave the
// queue believing it is awake: the next push tries again.
TEST(PostedQueueTest, AFailedWakeIsTriedAgainByTheNextPush) {
  bool reachable = false;
  int wakes = 0;
  PostedQueue queue([&] {
    ++wakes;
    return reachable;
  });
  ASSERT_TRUE(queue.Push({1, 0, 0}));
  reachable = true;
  ASSERT_TRUE(queue.Push({2, 0, 0}));
  EXPECT_EQ(wakes, 2);
  ASSERT_TRUE(queue.Push({3, 0, 0}));
  EXPECT_EQ(wakes, 2) << "awake now: one wake-up for the batch";
  std::vector<uint32_t> order;
  queue.DeliverAll([&](const PostedMessage& m) { order.push_back(m.msg); });
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace shell
