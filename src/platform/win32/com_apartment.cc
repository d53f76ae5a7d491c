#include "platform/win32/com_apartment.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace port::win32 {

ComThreadScope::ComThreadScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

ComThreadScope::~ComThreadScope() {
  if (SUCCEEDED(hr_)) CoUninitialize();  // S_FALSE counts too
}

// A thread of its own sits in the apartment until the last holder goes; Windows 7, which this
// build supports, has no CoIncrementMTAUsage.
class MtaHold {
 public:
  MtaHold() {
    std::promise<HRESULT> started;
    std::future<HRESULT> result = started.get_future();
    // The thread owns the promise: set_value may still be running when get() returns.
    thread_ = std::thread([this, started = std::move(started)]() mutable { Run(started); });
    hr_ = result.get();
  }
  ~MtaHold() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  MtaHold(const MtaHold&) = delete;
  MtaHold& operator=(const MtaHold&) = delete;

  bool started() const { return SUCCEEDED(hr_); }

 private:
  void Run(std::promise<HRESULT>& started) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    started.set_value(hr);
    if (FAILED(hr)) return;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_; });
    }
    CoUninitialize();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  HRESULT hr_ = E_FAIL;
  std::thread thread_;
};

std::shared_ptr<MtaHold> HoldMta() {
  static std::mutex mutex;
  static std::weak_ptr<MtaHold> current;
  std::lock_guard lock(mutex);
  if (std::shared_ptr<MtaHold> held = current.lock()) return held;
  auto hold = std::make_shared<MtaHold>();
  if (!hold->started()) return nullptr;
  current = hold;
  return hold;
}

}  // namespace port::win32
