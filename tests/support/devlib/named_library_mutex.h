// Test binaries run on mutexes of their own; a test about the machine-wide library mutex or the
// devices' locks puts the named ones back for its duration (device locks opened meanwhile), as
// programs run with them.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "devlib/base/library_mutex.h"
#include "platform/named_mutex.h"

namespace testing_support {

class ScopedNamedLibraryMutex {
 public:
  ScopedNamedLibraryMutex()
      : saved_(
            devlib::ReplaceLibraryMutexForTest(port::CreateNamedMutex(devlib::kLibraryMutexName))),
        named_devices_(devlib::UseNamedDeviceMutexesForTest(true)) {}
  ~ScopedNamedLibraryMutex() {
    devlib::UseNamedDeviceMutexesForTest(named_devices_);
    devlib::ReplaceLibraryMutexForTest(std::move(saved_));
  }
  ScopedNamedLibraryMutex(const ScopedNamedLibraryMutex&) = delete;
  ScopedNamedLibraryMutex& operator=(const ScopedNamedLibraryMutex&) = delete;

 private:
  std::unique_ptr<port::NamedMutex> saved_;
  bool named_devices_;
};

// Holds the machine-wide library mutex (or the named one) from a thread of its own, as another
// process would, until it goes out of scope. held() says whether it got the mutex.
class OtherLibraryMutexHolder {
 public:
  explicit OtherLibraryMutexHolder(const std::string& name = devlib::kLibraryMutexName)
      : mutex_(port::CreateNamedMutex(name)), thread_([this] {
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
