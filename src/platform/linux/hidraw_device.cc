#include "platform/linux/hidraw_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/file.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hid_descriptor.h"

namespace port {
namespace {

// How often a pending read looks at its cancel flag.
constexpr int kReadPollMs = 50;

int OpenFlags(HidOpenFlags flags) {
  int mode = O_RDONLY;  // a query-only handle still needs an open file for the ioctls
  if (flags.read && flags.write) {
    mode = O_RDWR;
  } else if (flags.write) {
    mode = O_WRONLY;
  }
  return mode | O_CLOEXEC | (flags.overlapped ? O_NONBLOCK : 0);
}

class HidrawDevice final : public HidDevice {
 public:
  HidrawDevice(DeviceSyscalls& syscalls, int fd, HidAttributes attributes,
               std::vector<uint8_t> descriptor)
      : syscalls_(syscalls), fd_(fd), attributes_(attributes) {
    HidDescriptorParse parse = ParseHidReportDescriptor(descriptor);
    // One hidraw node carries every top-level collection of the interface; Windows would make
    // the first of them this interface.
    if (parse.ok() && !parse.collections.empty()) caps_ = std::move(parse.collections.front());
    parsed_ = parse.ok() && !parse.collections.empty();
  }

  ~HidrawDevice() override {
    CancelRead();
    syscalls_.Close(fd_);
  }

  bool GetAttributes(HidAttributes& attributes) override {
    attributes = attributes_;
    return true;
  }

  bool GetCapabilities(HidCapabilities& caps) override {
    if (!parsed_) return false;
    caps = caps_;
    return true;
  }

  bool SetFeature(std::span<const uint8_t> report) override {
    return SetReport(report, HIDIOCSFEATURE(report.size()));
  }
  bool GetFeature(std::span<uint8_t> report) override {
    return GetReport(report, HIDIOCGFEATURE(report.size()));
  }
  bool GetInputReport(std::span<uint8_t> report) override {
    return GetReport(report, HIDIOCGINPUT(report.size()));
  }

  bool SetOutputReport(std::span<const uint8_t> report) override {
    if (report.empty() || report.size() > kHidrawMaxReport) return false;
    const ssize_t written = syscalls_.Write(fd_, report.data(), report.size());
    return written == static_cast<ssize_t>(report.size());
  }

  bool ReadOverlapped(std::span<uint8_t> buffer, HidEvent& event) override {
    if (buffer.empty() || reading_.load()) return false;
    if (reader_.joinable()) reader_.join();  // the last read has ended
    cancel_ = false;
    reading_ = true;
    reader_ = std::thread([this, buffer, &event] {
      const bool done = ReadOne(buffer);
      reading_ = false;  // before the event, so that its waiter may start the next read at once
      if (done) event.Set();
    });
    return true;
  }

  void CancelRead() override {
    cancel_ = true;
    if (reader_.joinable()) reader_.join();
  }

  // USB HID fills the kernel's unique name from the serial number string.
  std::string SerialNumber() override {
    std::array<char, 256> text{};
    if (syscalls_.Ioctl(fd_, HIDIOCGRAWUNIQ(text.size() - 1), text.data()) < 0) return {};
    return std::string(text.data(), strnlen(text.data(), text.size()));
  }

 private:
  bool UsesReportIds() const {
    for (const HidReportCaps& kind : caps_.reports) {
      for (const HidButtonCaps& b : kind.buttons)
        if (b.report_id != 0) return true;
      for (const HidValueCaps& v : kind.values)
        if (v.report_id != 0) return true;
    }
    return false;
  }

  bool SetReport(std::span<const uint8_t> report, unsigned long request) {
    if (report.empty() || report.size() > kHidrawMaxReport) return false;
    // The kernel only reads a set's buffer.
    const int sent = syscalls_.Ioctl(fd_, request, const_cast<uint8_t*>(report.data()));
    return sent == static_cast<int>(report.size());
  }

  // The kernel writes into the buffer even when the transfer then fails, so it works on a copy
  // and the caller's buffer changes only on success.
  bool GetReport(std::span<uint8_t> report, unsigned long request) {
    if (report.empty() || report.size() > kHidrawMaxReport) return false;
    std::array<uint8_t, kHidrawMaxReport> scratch;
    std::copy(report.begin(), report.end(), scratch.begin());
    const int received = syscalls_.Ioctl(fd_, request, scratch.data());
    // Without report IDs the count includes byte 0, which the kernel keeps at 0.
    const int data = received - (report[0] == 0 ? 1 : 0);
    if (data <= 0 || received > static_cast<int>(report.size())) return false;
    // A short reply leaves no stale request bytes behind that could pass for reply data.
    std::copy_n(scratch.begin(), received, report.begin());
    std::fill(report.begin() + received, report.end(), 0);
    return true;
  }

  // hidraw hands an unnumbered input report over without the zero byte Windows puts first.
  bool ReadOne(std::span<uint8_t> buffer) {
    const bool numbered = UsesReportIds();
    std::span<uint8_t> target = numbered ? buffer : buffer.subspan(1);
    while (!cancel_.load()) {
      pollfd fd{.fd = fd_, .events = POLLIN, .revents = 0};
      const int ready = syscalls_.Poll(&fd, 1, kReadPollMs);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;  // gone
      const ssize_t n = target.empty() ? 0 : syscalls_.Read(fd_, target.data(), target.size());
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      if (!numbered) buffer[0] = 0;
      return true;
    }
    return false;
  }

  DeviceSyscalls& syscalls_;
  const int fd_;
  const HidAttributes attributes_;
  HidCapabilities caps_;
  bool parsed_ = false;
  std::thread reader_;
  std::atomic<bool> reading_{false};
  std::atomic<bool> cancel_{false};
};

// Reads the report descriptor; false with errno set when the kernel refuses or reports an
// impossible size.
bool ReadDescriptor(DeviceSyscalls& syscalls, int fd, std::vector<uint8_t>& descriptor) {
  int size = 0;
  if (syscalls.Ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) return false;
  if (size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
    errno = EPROTO;
    return false;
  }
  auto raw = std::make_unique<hidraw_report_descriptor>();
  raw->size = static_cast<uint32_t>(size);
  if (syscalls.Ioctl(fd, HIDIOCGRDESC, raw.get()) < 0) return false;
  descriptor.assign(raw->value, raw->value + size);
  return true;
}

}  // namespace

std::unique_ptr<HidDevice> OpenHidrawDevice(DeviceSyscalls& syscalls, const std::string& node,
                                            HidOpenFlags flags, uint16_t version_number,
                                            int* error) {
  int ignored = 0;
  int& why = error != nullptr ? *error : ignored;
  why = 0;
  const int fd = syscalls.Open(node.c_str(), OpenFlags(flags));
  if (fd < 0) {
    why = errno;
    return nullptr;
  }
  const auto fail = [&](int code) -> std::unique_ptr<HidDevice> {
    why = code;
    syscalls.Close(fd);
    return nullptr;
  };
  // Windows' share modes between our own handles: shared opens coexist, an exclusive one
  // excludes every other.
  if (syscalls.Flock(fd, (flags.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) < 0) {
    return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  }
  hidraw_devinfo info{};
  if (syscalls.Ioctl(fd, HIDIOCGRAWINFO, &info) < 0) return fail(errno);
  if (info.bustype != BUS_USB) return fail(ENODEV);
  std::vector<uint8_t> descriptor;
  if (!ReadDescriptor(syscalls, fd, descriptor)) return fail(errno);
  const HidAttributes attributes{static_cast<uint16_t>(info.vendor),
                                 static_cast<uint16_t>(info.product), version_number};
  return std::make_unique<HidrawDevice>(syscalls, fd, attributes, std::move(descriptor));
}

}  // namespace port
