// Test binaries run on a mutex of their own; a test about the machine-wide library mutex puts
// the named one back for its duration, as programs run with it.
#pragma once

#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "devlib/base/library_mutex.h"
#include "platform/named_mutex.h"

namespace testing_support {

class ScopedNamedLibraryMutex {
 public:
  ScopedNamedLibraryMutex()
      : saved_(
            devlib::ReplaceLibraryMutexForTest(port::CreateNamedMutex(devlib::kLibraryMutexName))) {
  }
  ~ScopedNamedLibraryMutex() { devlib::ReplaceLibraryMutexForTest(std::move(saved_)); }
  ScopedNamedLibraryMutex(const ScopedNamedLibraryMutex&) = delete;
  ScopedNamedLibraryMutex& operator=(const ScopedNamedLibraryMutex&) = delete;

 private:
  std::unique_ptr<port::NamedMutex> saved_;
};

// Holds the machine-wide library mutex from a thread of its own, as another process would, until
// it goes out of scope. held() says whether it got the mutex.
class OtherLibraryMutexHolder {
 public:
  OtherLibraryMutexHolder()
      : mutex_(port::CreateNamedMutex(devlib::kLibraryMutexName)), thread_([this] {
          // Long: another test about the machine-wide mutex may hold it while this one starts.
          const bool got = mutex_ != nullptr && mutex_->Wait(10000);
          held_.set_value(got);
          done_.get_future().wait();
          if (got) mutex_->Release();
        }) {}
  ~OtherLibraryMutexHolder() {
    done_.set_value();
    thread_.join();
  }
  OtherLibraryMutexHolder(const OtherLibraryMutexHolder&) = delete;
  OtherLibraryMutexHolder& operator=(const OtherLibraryMutexHolder&) = delete;

  bool held() { return held_result_.get(); }

 private:
  std::unique_ptr<port::NamedMutex> mutex_;
  std::promise<bool> held_;
  std::future<bool> held_result_ = held_.get_future();
  std::promise<void> done_;
  std::thread thread_;
};

}  // namespace testing_support
