// The hidraw backend's translation of port calls into system calls, checked at the seam: which
// request numbers (with the buffer size they encode), which buffers, and what comes back.
#include "platform/linux/hidraw_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/hid_descriptor_fixtures.h"
#include "support/bytes.h"

namespace port {
namespace {

using testing_support::Bytes;

// A vendor-defined bridge interface: feature reports 0x87 (4 bytes), 0x93 and 0x97 (40 bytes).
const Bytes kBridgeDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
    0x08, 0x85, 0x87, 0x95, 0x04, 0x09, 0x01, 0xB1, 0x02, 0x85, 0x93, 0x95, 0x28,
    0x09, 0x01, 0xB1, 0x02, 0x85, 0x97, 0x95, 0x28, 0x09, 0x01, 0xB1, 0x02, 0xC0,
};

constexpr int kFd = 7;

// A hidraw node as the kernel presents it. Thread-safe: the overlapped read polls from its own
// thread.
class FakeHidraw final : public DeviceSyscalls {
 public:
  struct IoctlCall {
    unsigned long request;
    Bytes sent;  // the buffer as the call found it, _IOC_SIZE(request) bytes
  };

  // What the node does.
  int open_errno = 0;
  int flock_errno = 0;
  hidraw_devinfo info{BUS_USB, 0x1209, static_cast<int16_t>(0xF001)};
  Bytes descriptor = kBridgeDescriptor;
  int descriptor_size = -1;         // reported by HIDIOCGRDESCSIZE; -1: the descriptor's own
  std::optional<int> report_errno;  // a report ioctl or write fails with it
  Bytes reply;                      // what a get copies to the buffer from byte 0
  std::optional<int> result;        // a report call's return value; default: the full length
  std::deque<Bytes> input;          // reports read() hands over, one per call
  bool hung_up = false;

  // What was asked of it.
  int open_flags = -1;
  int flock_operation = -1;
  std::vector<IoctlCall> ioctls;
  Bytes written;
  int closes = 0;

  int Open(const char* /*path*/, int flags) override {
    std::lock_guard lock(mutex_);
    open_flags = flags;
    if (open_errno != 0) return Fail(open_errno);
    return kFd;
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(fd, kFd);
    auto* bytes = static_cast<uint8_t*>(arg);
    const size_t size = _IOC_SIZE(request);
    ioctls.push_back({request, Bytes(bytes, bytes + size)});
    if (request == HIDIOCGRAWINFO) {
      std::memcpy(arg, &info, sizeof info);
      return 0;
    }
    if (request == HIDIOCGRDESCSIZE) {
      *static_cast<int*>(arg) =
          descriptor_size >= 0 ? descriptor_size : static_cast<int>(descriptor.size());
      return 0;
    }
    if (request == HIDIOCGRDESC) {
      auto* raw = static_cast<hidraw_report_descriptor*>(arg);
      EXPECT_LE(raw->size, descriptor.size());
      std::copy_n(descriptor.begin(), std::min<size_t>(raw->size, descriptor.size()), raw->value);
      return 0;
    }
    const bool get = _IOC_NR(request) == _IOC_NR(HIDIOCGFEATURE(0)) ||
                     _IOC_NR(request) == _IOC_NR(HIDIOCGINPUT(0));
    if (get) {
      // The kernel copies what the device sent, also before a transfer then fails.
      std::copy_n(reply.begin(), std::min(reply.size(), size), bytes);
    }
    if (report_errno) return Fail(*report_errno);
    return result.value_or(static_cast<int>(size));
  }

  ssize_t Read(int /*fd*/, void* buffer, size_t length) override {
    std::lock_guard lock(mutex_);
    if (input.empty()) return Fail(EAGAIN);
    const Bytes report = input.front();
    input.pop_front();
    const size_t n = std::min(length, report.size());
    std::copy_n(report.begin(), n, static_cast<uint8_t*>(buffer));
    return static_cast<ssize_t>(n);
  }

  ssize_t Write(int /*fd*/, const void* buffer, size_t length) override {
    std::lock_guard lock(mutex_);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    written.assign(bytes, bytes + length);
    if (report_errno) return Fail(*report_errno);
    return result.value_or(static_cast<int>(length));
  }

  int Poll(pollfd* fds, nfds_t count, int /*timeout_ms*/) override {
    EXPECT_EQ(count, 1u);
    {
      std::lock_guard lock(mutex_);
      fds[0].revents = hung_up ? POLLHUP : (!input.empty() ? POLLIN : 0);
      if (fds[0].revents != 0) return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a short time-out
    return 0;
  }

  int Flock(int /*fd*/, int operation) override {
    std::lock_guard lock(mutex_);
    flock_operation = operation;
    return flock_errno != 0 ? Fail(flock_errno) : 0;
  }

  int Close(int fd) override {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(fd, kFd);
    ++closes;
    return 0;
  }

  void Push(Bytes report) {
    std::lock_guard lock(mutex_);
    input.push_back(std::move(report));
  }

  // The report transfers, without the ioctls of the open.
  std::vector<IoctlCall> Transfers() const {
    std::vector<IoctlCall> transfers(ioctls.begin() + 3, ioctls.end());
    return transfers;
  }

 private:
  static int Fail(int code) {
    errno = code;
    return -1;
  }
  std::mutex mutex_;
};

std::unique_ptr<HidDevice> Open(FakeHidraw& fake,
                                HidOpenFlags flags = {.read = true, .write = true},
                                int* error = nullptr) {
  return OpenHidrawDevice(fake, "/dev/hidraw3", flags, 0x0102, error);
}

TEST(HidrawDevice, OpenAsksForTheAccessAndShareModeAndReadsIdentityAndDescriptor) {
  const struct {
    HidOpenFlags flags;
    int mode;
    int lock;
  } cases[] = {
      {{}, O_RDONLY, LOCK_SH},
      {{.read = true}, O_RDONLY, LOCK_SH},
      {{.write = true}, O_WRONLY, LOCK_SH},
      {{.read = true, .write = true}, O_RDWR, LOCK_SH},
      {{.read = true, .write = true, .exclusive = true}, O_RDWR, LOCK_EX},
      {{.read = true, .overlapped = true}, O_RDONLY | O_NONBLOCK, LOCK_SH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    FakeHidraw fake;
    ASSERT_NE(Open(fake, c.flags), nullptr);
    EXPECT_EQ(fake.open_flags, c.mode | O_CLOEXEC);
    EXPECT_EQ(fake.flock_operation, c.lock | LOCK_NB);
  }

  FakeHidraw fake;
  std::unique_ptr<HidDevice> device = Open(fake);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(fake.ioctls.size(), 3u);
  EXPECT_EQ(fake.ioctls[0].request, HIDIOCGRAWINFO);
  EXPECT_EQ(fake.ioctls[1].request, HIDIOCGRDESCSIZE);
  EXPECT_EQ(fake.ioctls[2].request, HIDIOCGRDESC);
  // The descriptor's size goes into the request before the kernel copies it.
  uint32_t asked = 0;
  std::memcpy(&asked, fake.ioctls[2].sent.data(), sizeof asked);
  EXPECT_EQ(asked, kBridgeDescriptor.size());

  HidAttributes attributes;
  ASSERT_TRUE(device->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendor_id, 0x1209);
  EXPECT_EQ(attributes.product_id, 0xF001);  // the kernel's signed field read as unsigned
  EXPECT_EQ(attributes.version_number, 0x0102);
  HidCapabilities caps;
  ASSERT_TRUE(device->GetCapabilities(caps));
  EXPECT_EQ(caps[HidReportKind::kFeature].report_byte_length, 41);
  EXPECT_EQ(caps[HidReportKind::kFeature].values.size(), 3u);

  device.reset();
  EXPECT_EQ(fake.closes, 1);
}

TEST(HidrawDevice, AFailedOpenReportsWhyAndClosesWhatItOpened) {
  const struct {
    const char* name;
    void (*arrange)(FakeHidraw&);
    int error;
    int closes;
  } cases[] = {
      {"no rights", [](FakeHidraw& f) { f.open_errno = EACCES; }, EACCES, 0},
      {"gone", [](FakeHidraw& f) { f.open_errno = ENOENT; }, ENOENT, 0},
      {"held exclusively", [](FakeHidraw& f) { f.flock_errno = EWOULDBLOCK; }, EBUSY, 1},
      {"not on USB", [](FakeHidraw& f) { f.info.bustype = BUS_BLUETOOTH; }, ENODEV, 1},
      {"empty descriptor", [](FakeHidraw& f) { f.descriptor_size = 0; }, EPROTO, 1},
      {"descriptor over the kernel's limit",
       [](FakeHidraw& f) { f.descriptor_size = HID_MAX_DESCRIPTOR_SIZE + 1; }, EPROTO, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHidraw fake;
    c.arrange(fake);
    int error = 0;
    EXPECT_EQ(Open(fake, {.read = true, .write = true}, &error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fake.closes, c.closes);
  }

  // An unparsable descriptor still opens; only the capabilities are refused, as Windows refuses
  // the preparsed data.
  FakeHidraw fake;
  fake.descriptor = {0xA1, 0x01};
  std::unique_ptr<HidDevice> device = Open(fake);
  ASSERT_NE(device, nullptr);
  HidCapabilities caps;
  EXPECT_FALSE(device->GetCapabilities(caps));
}

TEST(HidrawDevice, SetFeatureSendsTheReportIdAndDataWithItsLengthInTheRequest) {
  FakeHidraw fake;
  std::unique_ptr<HidDevice> device = Open(fake);
  const Bytes report = {0x87, 0x00, 0x12, 0x01, 0x00};
  EXPECT_TRUE(device->SetFeature(report));
  ASSERT_EQ(fake.Transfers().size(), 1u);
  EXPECT_EQ(fake.Transfers()[0].request, HIDIOCSFEATURE(5));
  EXPECT_EQ(fake.Transfers()[0].sent, report);

  const struct {
    const char* name;
    std::optional<int> error;
    std::optional<int> result;
  } failures[] = {{"refused", EPIPE, std::nullopt},
                  {"gone", ENODEV, std::nullopt},
                  {"taken in part", std::nullopt, 3}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    fake.report_errno = f.error;
    fake.result = f.result;
    EXPECT_FALSE(device->SetFeature(report));
  }
  // Nothing the kernel would refuse reaches it.
  const size_t before = fake.ioctls.size();
  EXPECT_FALSE(device->SetFeature({}));
  EXPECT_FALSE(device->SetFeature(Bytes(kHidrawMaxReport + 1, 0x87)));
  EXPECT_EQ(fake.ioctls.size(), before);
}

TEST(HidrawDevice, GetFeatureHandsBackWhatTheDeviceSentFromByteZero) {
  FakeHidraw fake;
  std::unique_ptr<HidDevice> device = Open(fake);
  // These bridges put data, not the report ID, in byte 0 of their reply.
  Bytes reply(41);
  for (size_t i = 0; i < reply.size(); ++i)
    reply[i] = static_cast<uint8_t>(0x34 + i);
  fake.reply = reply;

  Bytes buffer(41, 0xEE);
  buffer[0] = 0x93;
  EXPECT_TRUE(device->GetFeature(buffer));
  ASSERT_EQ(fake.Transfers().size(), 1u);
  EXPECT_EQ(fake.Transfers()[0].request, HIDIOCGFEATURE(41));
  EXPECT_EQ(fake.Transfers()[0].sent[0], 0x93);
  EXPECT_EQ(buffer, reply);

  // Input reports asked for on the control pipe go the same way.
  buffer.assign(9, 0);
  buffer[0] = 0x93;
  EXPECT_TRUE(device->GetInputReport(buffer));
  EXPECT_EQ(fake.Transfers().back().request, HIDIOCGINPUT(9));
  EXPECT_EQ(buffer, Bytes(reply.begin(), reply.begin() + 9));
}

TEST(HidrawDevice, ShortAndFailedGetsNeverPassOffStaleBytesAsReply) {
  FakeHidraw fake;
  std::unique_ptr<HidDevice> device = Open(fake);
  fake.reply = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

  // A short reply: what came, then zeros where the request's bytes were.
  fake.result = 3;
  Bytes buffer = {0x93, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_TRUE(device->GetFeature(buffer));
  EXPECT_EQ(buffer, (Bytes{0x11, 0x22, 0x33, 0, 0, 0}));

  const struct {
    const char* name;
    uint8_t id;
    std::optional<int> error;
    std::optional<int> result;
  } failures[] = {
      {"refused, after the kernel wrote into its buffer", 0x93, EPIPE, std::nullopt},
      {"nothing sent", 0x93, std::nullopt, 0},
      {"nothing sent after the kept zero byte of an unnumbered report", 0x00, std::nullopt, 1},
      {"more than asked for", 0x93, std::nullopt, 7},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    fake.report_errno = f.error;
    fake.result = f.result;
    const Bytes before = {f.id, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    buffer = before;
    EXPECT_FALSE(device->GetFeature(buffer));
    EXPECT_EQ(buffer, before);
  }
}

TEST(HidrawDevice, OutputReportsAreWrittenWhole) {
  FakeHidraw fake;
  std::unique_ptr<HidDevice> device = Open(fake);
  const Bytes report = {0x00, 0x01, 0x02};
  EXPECT_TRUE(device->SetOutputReport(report));
  EXPECT_EQ(fake.written, report);
  fake.result = 2;
  EXPECT_FALSE(device->SetOutputReport(report));
  fake.result.reset();
  fake.report_errno = EIO;
  EXPECT_FALSE(device->SetOutputReport(report));
}

TEST(HidrawDevice, OverlappedReadsGiveInputReportsTheWindowsLayout) {
  struct Case {
    const char* name;
    Bytes descriptor;
    Bytes from_kernel;
    Bytes expected;  // the buffer's first bytes
  };
  const std::vector<Case> cases = {
      {"numbered: byte 0 is the report ID already",
       Bytes(std::begin(fixtures::kPs3MotionController), std::end(fixtures::kPs3MotionController)),
       {0x01, 0xAA, 0xBB},
       {0x01, 0xAA, 0xBB}},
      {"unnumbered: the zero report ID goes in front",
       Bytes(std::begin(fixtures::kBootKeyboard), std::end(fixtures::kBootKeyboard)),
       {0x02, 0x00, 0x04},
       {0x00, 0x02, 0x00, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHidraw fake;
    fake.descriptor = c.descriptor;
    std::unique_ptr<HidDevice> device = Open(fake, {.read = true, .overlapped = true});
    ASSERT_NE(device, nullptr);
    std::unique_ptr<HidEvent> event = MakeLocalHidEvent(false);
    Bytes buffer(9, 0xEE);
    ASSERT_TRUE(device->ReadOverlapped(buffer, *event));
    EXPECT_FALSE(device->ReadOverlapped(buffer, *event));  // one read at a time
    fake.Push(c.from_kernel);
    ASSERT_TRUE(event->Wait(5000));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expected.size()), c.expected);
  }
}

TEST(HidrawDevice, APendingReadEndsOnCancelAndOnUnplugWithoutSignalling) {
  FakeHidraw fake;
  std::unique_ptr<HidDevice> device = Open(fake, {.read = true, .overlapped = true});
  std::unique_ptr<HidEvent> event = MakeLocalHidEvent(false);
  Bytes buffer(9, 0xEE);

  ASSERT_TRUE(device->ReadOverlapped(buffer, *event));
  device->CancelRead();
  fake.Push({0x93, 0x01});  // arrives after the cancel: the buffer is no longer written
  EXPECT_FALSE(event->Wait(20));
  EXPECT_EQ(buffer, Bytes(9, 0xEE));

  // A device that goes away completes nothing; the next read can start.
  fake.hung_up = true;
  ASSERT_TRUE(device->ReadOverlapped(buffer, *event));
  EXPECT_FALSE(event->Wait(50));
  device.reset();  // joins the reader
  EXPECT_EQ(buffer, Bytes(9, 0xEE));
}

}  // namespace
}  // namespace port
