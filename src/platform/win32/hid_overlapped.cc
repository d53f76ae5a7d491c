#include "platform/win32/hid_overlapped.h"

#include <utility>
#include <vector>

namespace port::win32 {
namespace {

// Waits until the request has ended; one that is still running after timeout_ms is cancelled
// first. True when it ended with success.
bool Finish(HANDLE device, OVERLAPPED& request, DWORD timeout_ms, DWORD* count) {
  if (WaitForSingleObject(request.hEvent, timeout_ms) != WAIT_OBJECT_0) {
    CancelIoEx(device, &request);
  }
  // Waits for the cancel too: the driver may write into the buffers until then.
  return GetOverlappedResult(device, &request, count, TRUE) != 0;
}

}  // namespace

bool OverlappedIoctl(HANDLE device, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out,
                     DWORD timeout_ms) {
  const Win32Event finished;
  if (finished.get() == nullptr) return false;
  // The driver takes a writable buffer even to send; a copy keeps the caller's const.
  std::vector<uint8_t> sent(in.begin(), in.end());
  OVERLAPPED request{};
  request.hEvent = finished.get();
  DWORD count = 0;
  if (DeviceIoControl(device, code, sent.empty() ? nullptr : sent.data(),
                      static_cast<DWORD>(sent.size()), out.empty() ? nullptr : out.data(),
                      static_cast<DWORD>(out.size()), nullptr, &request)) {
    return true;
  }
  // A request refused at once signals nothing: waiting for it would never end.
  if (GetLastError() != ERROR_IO_PENDING) return false;
  return Finish(device, request, timeout_ms, &count);
}

bool OverlappedReader::Start(std::span<uint8_t> buffer, HidEvent& done) {
  if (buffer.empty() || buffer.size() > MAXDWORD || finished_.get() == nullptr) return false;
  if (wait_ != nullptr) {
    if (!HasOverlappedIoCompleted(&read_)) return false;  // one read at a time
    Cancel();                                             // only collects the finished one
  }
  ResetEvent(finished_.get());
  read_ = OVERLAPPED{};
  read_.hEvent = finished_.get();
  done_ = &done;
  if (ReadFile(device_, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &read_)) {
    done.Set();
    return true;
  }
  if (GetLastError() != ERROR_IO_PENDING) return false;  // e.g. the device is gone
  if (!RegisterWaitForSingleObject(&wait_, finished_.get(), &OverlappedReader::Completed, this,
                                   INFINITE, WT_EXECUTEONLYONCE)) {
    wait_ = nullptr;
    DWORD count = 0;
    Finish(device_, read_, 0, &count);
    return false;
  }
  return true;
}

void OverlappedReader::Cancel() {
  if (wait_ == nullptr) return;
  DWORD count = 0;
  Finish(device_, read_, 0, &count);
  // Returns once a callback that was already on its way has run.
  UnregisterWaitEx(std::exchange(wait_, nullptr), INVALID_HANDLE_VALUE);
}

void CALLBACK OverlappedReader::Completed(void* context, BOOLEAN /*timed_out*/) {
  auto* reader = static_cast<OverlappedReader*>(context);
  DWORD count = 0;
  // A read that failed (the device went away) or was cancelled brings no report.
  if (GetOverlappedResult(reader->device_, &reader->read_, &count, FALSE) && count > 0) {
    reader->done_->Set();
  }
}

}  // namespace port::win32
