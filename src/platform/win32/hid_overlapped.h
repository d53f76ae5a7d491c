// Transfers on a HID handle opened with FILE_FLAG_OVERLAPPED: report transfers that the caller
// still sees as synchronous, and the one pending read of input reports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "platform/hid.h"

namespace port::win32 {

// A manual-reset event object, closed with its owner.
class Win32Event {
 public:
  Win32Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;
  ~Win32Event() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  const HANDLE handle_;
};

// One report IOCTL (IOCTL_HID_GET_FEATURE and the like) that waits for its end. A driver that
// does not answer within timeout_ms has the request cancelled, and the transfer fails.
bool OverlappedIoctl(HANDLE device, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out,
                     DWORD timeout_ms);

// The pending read of an overlapped handle. The driver fills the caller's buffer and signals an
// event of our own; a thread-pool wait on it then sets the caller's event, and only for a read
// that brought a report, so that a device that goes away looks like one that stays silent.
class OverlappedReader {
 public:
  explicit OverlappedReader(HANDLE device) : device_(device) {}
  OverlappedReader(const OverlappedReader&) = delete;
  OverlappedReader& operator=(const OverlappedReader&) = delete;
  ~OverlappedReader() { Cancel(); }

  // False when a read is still pending or the read could not be started.
  bool Start(std::span<uint8_t> buffer, HidEvent& done);
  // Ends a pending read and waits until the driver has let go of its buffer.
  void Cancel();

 private:
  static void CALLBACK Completed(void* context, BOOLEAN timed_out);

  const HANDLE device_;
  Win32Event finished_;
  OVERLAPPED read_{};
  HANDLE wait_ = nullptr;  // the thread-pool wait of a read that went pending
  HidEvent* done_ = nullptr;
};

}  // namespace port::win32
