// The Win32 named mutex: shared by name, owned per thread and recursively, handed over when its
// owner ends without releasing it.
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <string>
#include <thread>

namespace {

std::string UniqueName() {
  std::random_device seed;
  return "Pelirow test mutex " + std::to_string(seed());
}

// Whether another thread can take the mutex within timeout_ms (and then gives it back).
bool OtherThreadGets(port::NamedMutex& mutex, uint32_t timeout_ms) {
  return std::async(std::launch::async,
                    [&] {
                      const bool got = mutex.Wait(timeout_ms);
                      if (got) mutex.Release();
                      return got;
                    })
      .get();
}

TEST(Win32NamedMutexTest, SharedByNameAndRecursiveForItsOwner) {
  const std::string name = UniqueName();
  const auto first = port::CreateNamedMutex(name);
  const auto second = port::CreateNamedMutex(name);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->AlreadyExisted());
  EXPECT_TRUE(second->AlreadyExisted());

  ASSERT_TRUE(first->Wait(0));
  ASSERT_TRUE(first->Wait(0));
  EXPECT_FALSE(OtherThreadGets(*second, 20));
  first->Release();
  EXPECT_FALSE(OtherThreadGets(*second, 20)) << "still owned once";
  first->Release();
  EXPECT_TRUE(OtherThreadGets(*second, 20));
}

TEST(Win32NamedMutexTest, AbandonedMutexIsAcquired) {
  const auto mutex = port::CreateNamedMutex(UniqueName());
  ASSERT_NE(mutex, nullptr);
  std::thread([&] { ASSERT_TRUE(mutex->Wait(0)); }).join();
  EXPECT_TRUE(mutex->Wait(1000));
  mutex->Release();
}

TEST(Win32NamedMutexTest, EmptyNameMakesPrivateMutexes) {
  const auto a = port::CreateNamedMutex("");
  const auto b = port::CreateNamedMutex("");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->AlreadyExisted());
  ASSERT_TRUE(a->Wait(0));
  EXPECT_TRUE(OtherThreadGets(*b, 0));
  a->Release();
}

}  // namespace
