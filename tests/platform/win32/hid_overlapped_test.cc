// The overlapped transfers of the HID backend, over a named pipe: an overlapped handle that
// stays silent, answers, or goes away on command, which no HID device under test can do.
#include "platform/win32/hid_overlapped.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/win32/hid_headers.h"

namespace {

using port::win32::OverlappedIoctl;
using port::win32::OverlappedReader;

// FSCTL_PIPE_LISTEN (ConnectNamedPipe as a request), which only the driver kit's headers name.
constexpr DWORD kPipeListen = CTL_CODE(FILE_DEVICE_NAMED_PIPE, 2, METHOD_BUFFERED, FILE_ANY_ACCESS);

class Pipe {
 public:
  Pipe() {
    static int serial = 0;
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\pelirow-hid-test-%lu-%d", GetCurrentProcessId(),
                  ++serial);
    name_ = name;
    server_ = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 256, 256, 0, nullptr);
    Connect();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseClient();
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }

  bool ok() const { return server_ != INVALID_HANDLE_VALUE && client_ != INVALID_HANDLE_VALUE; }
  HANDLE server() const { return server_; }
  bool Send(const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(client_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  void Connect() {
    client_ = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr);
  }
  void CloseClient() {
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    client_ = INVALID_HANDLE_VALUE;
  }

 private:
  std::wstring name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
  HANDLE client_ = INVALID_HANDLE_VALUE;
};

class Win32OverlappedReadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pipe_.ok()); }
  std::string Text() const { return std::string(buffer_.begin(), buffer_.end()); }

  Pipe pipe_;
  const std::unique_ptr<port::HidEvent> done_ = port::MakeLocalHidEvent(false);
  std::array<uint8_t, 4> buffer_{'-', '-', '-', '-'};
};

TEST_F(Win32OverlappedReadTest, ReportArrivingLaterSetsTheEvent) {
  OverlappedReader reader(pipe_.server());
  ASSERT_TRUE(reader.Start(buffer_, *done_));
  EXPECT_FALSE(reader.Start(buffer_, *done_)) << "one read at a time";
  EXPECT_FALSE(done_->Wait(20));

  ASSERT_TRUE(pipe_.Send("abcd"));
  ASSERT_TRUE(done_->Wait(5000));
  EXPECT_EQ(Text(), "abcd");

  // A report already waiting completes the next read at once.
  ASSERT_TRUE(pipe_.Send("wxyz"));
  done_->Reset();
  ASSERT_TRUE(reader.Start(buffer_, *done_));
  ASSERT_TRUE(done_->Wait(5000));
  EXPECT_EQ(Text(), "wxyz");
}

TEST_F(Win32OverlappedReadTest, CancelledReadLeavesTheBufferAlone) {
  {
    OverlappedReader reader(pipe_.server());
    ASSERT_TRUE(reader.Start(buffer_, *done_));
    EXPECT_FALSE(done_->Wait(20));
    reader.Cancel();
    ASSERT_TRUE(pipe_.Send("late"));
    // A new read after a cancel takes what came.
    std::array<uint8_t, 4> next{};
    ASSERT_TRUE(reader.Start(next, *done_));
    ASSERT_TRUE(done_->Wait(5000));
    EXPECT_EQ(std::string(next.begin(), next.end()), "late");
    done_->Reset();
    // Destroyed with a read pending: it ends before the reader does.
    ASSERT_TRUE(reader.Start(buffer_, *done_));
  }
  ASSERT_TRUE(pipe_.Send("gone"));
  EXPECT_EQ(Text(), "----");
  EXPECT_FALSE(done_->Wait(0));
}

TEST_F(Win32OverlappedReadTest, DeviceGoingAwayIsNoReport) {
  OverlappedReader reader(pipe_.server());
  ASSERT_TRUE(reader.Start(buffer_, *done_));
  pipe_.CloseClient();  // the pending read fails
  EXPECT_FALSE(done_->Wait(200));
  reader.Cancel();
  // Gone before the read: refused at once.
  EXPECT_FALSE(reader.Start(buffer_, *done_));
  EXPECT_FALSE(reader.Start({}, *done_));
}

TEST(Win32OverlappedIoctlTest, EndsWhenRefusedAnsweredOrUnanswered) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  std::array<uint8_t, 9> report{0x87};
  // A request the handle does not know is refused at once, and nothing waits for it.
  EXPECT_FALSE(OverlappedIoctl(pipe.server(), IOCTL_HID_GET_FEATURE, {}, report, INFINITE));

  // Listening on a pipe that has no new client never ends by itself.
  Pipe listening;
  ASSERT_TRUE(listening.ok());
  listening.CloseClient();
  DisconnectNamedPipe(listening.server());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(OverlappedIoctl(listening.server(), kPipeListen, {}, {}, 50));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // An answer that comes while it waits is a success.
  std::thread late([&] {
    Sleep(100);
    listening.Connect();
  });
  EXPECT_TRUE(OverlappedIoctl(listening.server(), kPipeListen, {}, {}, 5000));
  late.join();
}

}  // namespace
