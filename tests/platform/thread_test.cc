#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

TEST(ThreadTest, StillActiveUntilTheFunctionReturnsThenItsExitCode) {
  std::promise<void> go;
  auto thread = port::StartThread([gate = go.get_future().share()] {
    gate.wait();
    return uint32_t{7};
  });
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->ExitCode(), port::kStillActive);
  EXPECT_TRUE(thread->StillActive());
  EXPECT_FALSE(thread->Wait(20));
  go.set_value();
  EXPECT_TRUE(thread->Wait(5000));
  EXPECT_EQ(thread->ExitCode(), 7u);
  EXPECT_FALSE(thread->StillActive());
  EXPECT_TRUE(thread->Wait(0));
}

TEST(ThreadTest, RunsToItsEndWhenEveryHandleIsDropped) {
  std::promise<void> go;
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  port::StartThread([gate = go.get_future().share(), finished] {
    gate.wait();
    finished->set_value();
    return uint32_t{0};
  }).reset();
  go.set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(ThreadTest, EmptyFunctionStartsNothing) {
  EXPECT_EQ(port::StartThread(nullptr), nullptr);
}

}  // namespace
