/*
 * Checks how waits on the library mutex, and the scoped lock built on them, behave when the mutex
 * is missing, grants, refuses or is held by someone else. The first two tests swap in a
 * replacement through the fixture, which puts the earlier mutex back in TearDown; the last one
 * works on a named mutex with a second holder.
 */
#include "devlib/base/library_mutex.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/devlib/named_library_mutex.h"

namespace devlib {
namespace {

// A mutex that answers every wait as told and counts what it was asked.
class ScriptedMutex final : public port::NamedMutex {
 public:
  explicit ScriptedMutex(bool granted) : grant(granted) {}
  bool Wait(uint32_t timeout_ms) override {
    last_timeout = timeout_ms;
    return grant;
  }
  void Release() override { ++releases; }
  bool AlreadyExisted() const override { return false; }

  bool grant;
  uint32_t last_timeout = 0;
  int releases = 0;
};

// Puts a mutex in place for one test and the library's own back afterwards.
class LibraryMutexTest : public ::testing::Test {
 protected:
  void Install(std::unique_ptr<port::NamedMutex> mutex) {
    // Call this once per test: a second call would overwrite saved_ and lose the library's own
    // mutex.
    saved_ = ReplaceLibraryMutexForTest(std::move(mutex));
    // saved_ may itself be null, so it cannot tell whether a swap took place.
    replaced_ = true;
  }
  void TearDown() override {
    if (replaced_) ReplaceLibraryMutexForTest(std::move(saved_));
  }

 private:
  std::unique_ptr<port::NamedMutex> saved_;
  bool replaced_ = false;
};

TEST_F(LibraryMutexTest, MissingMutexFailsEveryWaitLikeATimeOut) {
  Install(nullptr);
  EXPECT_FALSE(WaitLibraryMutex(kMutexWaitMs));
  ReleaseLibraryMutex();  // harmless
  const LibraryLock lock(kMutexWaitShortMs);
  EXPECT_FALSE(lock);
}

TEST_F(LibraryMutexTest, LockReleasesOnlyWhatItGot) {
  auto owned = std::make_unique<ScriptedMutex>(true);
  // The library takes ownership below; this pointer stays usable until TearDown swaps the mutex
  // out.
  ScriptedMutex* mutex = owned.get();
  Install(std::move(owned));
  {
    const LibraryLock lock(kMutexWaitShortMs);
    EXPECT_TRUE(lock);
    EXPECT_EQ(mutex->last_timeout, 100u);
    EXPECT_EQ(mutex->releases, 0);
  }
  EXPECT_EQ(mutex->releases, 1);

  mutex->grant = false;  // a time-out
  {
    const LibraryLock lock(kMutexWaitMs);
    EXPECT_FALSE(lock);
    EXPECT_EQ(mutex->last_timeout, 1000u);
  }
  // Still 1: a lock that got nothing must not release.
  EXPECT_EQ(mutex->releases, 1);
}

TEST_F(LibraryMutexTest, TheLibraryMutexIsTheNamedOneAndRecursive) {
  const testing_support::ScopedNamedLibraryMutex named;
  {
    testing_support::OtherLibraryMutexHolder other;
    EXPECT_TRUE(other.held());
    EXPECT_FALSE(WaitLibraryMutex(50));
  }

  ASSERT_TRUE(WaitLibraryMutex(kMutexWaitMs));
  {
    const LibraryLock again(kMutexWaitShortMs);  // a dispatch under the caller's lock
    EXPECT_TRUE(again);
  }
  ReleaseLibraryMutex();
}

}  // namespace
}  // namespace devlib
