// COM for the kernel-streaming backend. Each call joins the multithreaded apartment on its thread
// for its own length (balanced; a thread already in an apartment keeps it), and every interface
// handed out holds that apartment open: the worker thread uses a device's control interface long
// after the discovery that bound it, and the process's last CoUninitialize would unload the
// drivers' proxies under it.
#pragma once

#include <objbase.h>

#include <memory>

namespace port::win32 {

class ComThreadScope {
 public:
  ComThreadScope();
  ~ComThreadScope();
  ComThreadScope(const ComThreadScope&) = delete;
  ComThreadScope& operator=(const ComThreadScope&) = delete;

  // Whether COM can be used on this thread now (also when it was already in an apartment).
  bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return hr_; }

 private:
  const HRESULT hr_;
};

// While one is held the process's multithreaded apartment exists, so threads that never
// initialised COM may call the interfaces created in it.
class MtaHold;
// Null when COM cannot start.
std::shared_ptr<MtaHold> HoldMta();

// What one backend call needs: the apartment held, then this thread in it.
class ComCall {
 public:
  ComCall() : mta_(HoldMta()) {}
  // S_OK, or why COM cannot be used here.
  HRESULT status() const {
    if (!thread_.usable()) return thread_.result();
    return mta_ != nullptr ? S_OK : E_UNEXPECTED;
  }
  const std::shared_ptr<MtaHold>& mta() const { return mta_; }

 private:
  const std::shared_ptr<MtaHold> mta_;
  const ComThreadScope thread_;
};

}  // namespace port::win32
