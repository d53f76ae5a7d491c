// Test binaries run on a mutex of their own; a test about the machine-wide library mutex puts
// the named one back for its duration, as programs run with it.
#pragma once

#include <memory>
#include <utility>

#include "devlib/core/library_mutex.h"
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

}  // namespace testing_support
