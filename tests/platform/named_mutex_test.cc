#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

class NamedMutexTest : public ::testing::Test {
 protected:
  std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "Pelirow Test " + std::to_string(getpid()) + "-" + std::to_string(++counter);
  }

  // Runs body in a forked child; returns its exit status. The child inherits this process's
  // handles and owner records, and must still be kept out while this process owns the mutex.
  static int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static int TryInChild(const std::string& name, uint32_t timeout_ms) {
    return InChild([&] {
      auto mutex = port::CreateNamedMutex(name);
      return mutex && mutex->Wait(timeout_ms) ? 0 : 1;
    });
  }

  TempDir runtime_dir_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_dir_.path().string()};
};

TEST_F(NamedMutexTest, OtherProcessHoldingItMakesWaitTimeOutUntilItDies) {
  const std::string name = UniqueName();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    auto mutex = port::CreateNamedMutex(name);
    const char ok = mutex && mutex->Wait(0) ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    for (;;)
      pause();  // holds it until killed
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{holder};
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, '1');

  auto mutex = port::CreateNamedMutex(name);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(mutex->AlreadyExisted());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mutex->Wait(150));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

  // Dies while it owns the mutex: the next wait gets it.
  kill(holder, SIGKILL);
  EXPECT_TRUE(mutex->Wait(5000));
  mutex->Release();
}

TEST_F(NamedMutexTest, OnlyTheLastReleaseFreesItForOtherProcesses) {
  const std::string name = UniqueName();
  auto mutex = port::CreateNamedMutex(name);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(mutex->AlreadyExisted());
  ASSERT_TRUE(mutex->Wait(0));
  ASSERT_TRUE(mutex->Wait(0));
  EXPECT_EQ(TryInChild(name, 20), 1);
  mutex->Release();
  EXPECT_EQ(TryInChild(name, 20), 1);
  mutex->Release();
  EXPECT_EQ(TryInChild(name, 1000), 0);
  // Releasing more often than waiting must not free it behind a later owner's back.
  mutex->Release();
  ASSERT_TRUE(mutex->Wait(0));
  EXPECT_EQ(TryInChild(name, 20), 1);
  mutex->Release();
}

TEST_F(NamedMutexTest, OwnerThreadReacquiresWhileAnotherThreadTimesOut) {
  const std::string name = UniqueName();
  auto mine = port::CreateNamedMutex(name);
  auto theirs = port::CreateNamedMutex(name);  // a second handle to the same mutex
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_TRUE(theirs->AlreadyExisted());
  const auto other_thread = [&](uint32_t timeout_ms) {
    return std::async(std::launch::async,
                      [&theirs, timeout_ms] {
                        theirs->Release();  // not the owner: must change nothing
                        const bool got = theirs->Wait(timeout_ms);
                        if (got) theirs->Release();
                        return got;
                      })
        .get();
  };

  ASSERT_TRUE(mine->Wait(0));
  ASSERT_TRUE(mine->Wait(0));
  EXPECT_FALSE(other_thread(50));
  mine->Release();
  EXPECT_FALSE(other_thread(20));
  EXPECT_TRUE(mine->Wait(0));  // still the owner after the stranger's Release
  mine->Release();
  mine->Release();
  EXPECT_TRUE(other_thread(1000));
}

TEST_F(NamedMutexTest, WaiterGetsItWhenOwnerReleasesDuringTheWait) {
  const std::string name = UniqueName();
  auto mine = port::CreateNamedMutex(name);
  auto theirs = port::CreateNamedMutex(name);
  ASSERT_TRUE(mine->Wait(0));
  auto waiter = std::async(std::launch::async, [&] {
    const bool got = theirs->Wait(5000);
    if (got) theirs->Release();
    return got;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  mine->Release();
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(TryInChild(name, 1000), 0);  // the waiter's release also freed the lock file
}

TEST_F(NamedMutexTest, ThreadThatEndsOwningItLeavesItToOthers) {
  const std::string name = UniqueName();
  auto mutex = port::CreateNamedMutex(name);
  std::thread([&] { ASSERT_TRUE(mutex->Wait(0)); }).join();
  EXPECT_TRUE(mutex->Wait(1000));
  EXPECT_EQ(TryInChild(name, 20), 1);
  mutex->Release();
}

TEST_F(NamedMutexTest, EveryNameGetsItsOwnFileInsideTheRuntimeDirectory) {
  const std::vector<std::string> names = {"a b",
                                          "a_b",
                                          "a/b",
                                          "a%2Fb",
                                          "../escape",
                                          ".",
                                          "..",
                                          "x\\y",
                                          std::string("nul\0in", 6),
                                          std::string(300, 'A'),
                                          std::string(300, 'A') + "B"};
  std::vector<std::unique_ptr<port::NamedMutex>> mutexes;
  for (const std::string& name : names) {
    mutexes.push_back(port::CreateNamedMutex(name));
    ASSERT_NE(mutexes.back(), nullptr) << name;
    EXPECT_FALSE(mutexes.back()->AlreadyExisted()) << name;
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(runtime_dir_.path())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, names.size());
  EXPECT_FALSE(std::filesystem::exists(runtime_dir_.path().parent_path() / "escape.lock"));
}

TEST_F(NamedMutexTest, UnusableRuntimeDirectoryFailsCreation) {
  const ScopedEnv missing("XDG_RUNTIME_DIR", (runtime_dir_.path() / "missing").string());
  EXPECT_EQ(port::CreateNamedMutex(UniqueName()), nullptr);
}

}  // namespace
