// What the reply fuzzers share: one stream that the public calls' arguments and the device's
// answers are both drawn from, in the order they are needed, the virtual clock the transfers run
// on, and the groups of public calls. Each target puts a fake backend of its port behind the
// library; past the end of the input its transfers succeed with zeros, and after 256 of those
// they fail.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devlib/base/library_mutex.h"
#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/boot/write_protect.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/storage/sflash.h"
#include "devlib/storage/sflash_wire.h"
#include "platform/clock.h"
#include "platform/hid.h"
#include "platform/ks.h"
#include "platform/named_mutex.h"
#include "platform/virtual_clock.h"

namespace fuzz {

inline void Check(bool holds) {
  if (!holds) std::abort();
}

// The input, and past its end a device that answers zeros for a while and then nothing at all.
class Stream {
 public:
  void Reset(std::span<const uint8_t> data) {
    data_ = data;
    at_ = 0;
    past_end_ = 0;
  }
  bool Exhausted() const { return at_ >= data_.size(); }
  uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t Long() {
    const uint16_t low = Word();
    return low | uint32_t{Word()} << 16;
  }
  void Fill(std::span<uint8_t> out) {
    const size_t n = std::min(out.size(), data_.size() - at_);
    std::copy_n(data_.begin() + static_cast<ptrdiff_t>(at_), n, out.begin());
    std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), uint8_t{0});
    at_ += n;
  }
  // Whether the device still answers: always within the input, for kPastEndTransfers after it.
  // Zeros reach deep (flash reads as erased), but inputs whose calls read thousands of them
  // cost milliseconds each; past the cap the calls fail and end.
  bool Answers() { return !Exhausted() || past_end_++ < kPastEndTransfers; }

 private:
  static constexpr size_t kPastEndTransfers = 256;
  std::span<const uint8_t> data_;
  size_t at_ = 0;
  size_t past_end_ = 0;
};

inline Stream g_stream;
// Every read of the clock costs 100 ms, so that a loop which polls it without a transfer (its
// request refused before it was sent: no such device, no such transport operation) gives up
// its 3 s wait after 30 rounds instead of spinning through millions of 1 us reads.
inline port::VirtualClock g_clock(0, 100'000);

// The time one transfer takes. While the input lasts a millisecond, so that the library's
// retries within it run as they would on a device. Past its end the device answers zeros, which
// the bounded waits that remain (a flash part's ID for 1 s, a status bit for 3 s) never accept:
// there a transfer takes a second, so each wait gives up after a few transfers.
inline void Transfer() {
  g_clock.Advance(g_stream.Exhausted() ? 1'000'000 : 1'000);
}

// A control byte decides each transfer: bit 7 set refuses it, and where a port can refuse in
// several ways the low bits say which. Past the cap every transfer is refused.
inline constexpr uint8_t kRefused = 0x80;
inline uint8_t ControlByte() {
  Transfer();
  return g_stream.Answers() ? g_stream.Byte() : kRefused;
}
inline bool TransferRefused() {
  return (ControlByte() & kRefused) != 0;
}

// Formats every line, so a format that does not match its arguments shows up.
class DiscardingLog final : public devlib::LogSink {
 public:
  void Write(std::string_view) override {}
};

// A caller's buffer of exactly n bytes, so that a write past n is caught.
inline std::vector<uint8_t> Buffer(size_t n) {
  std::vector<uint8_t> buffer(n);
  g_stream.Fill(buffer);
  return buffer;
}

inline int Device(int count) {
  return g_stream.Byte() % (count + 1);  // one past the table's devices too
}

// A text the library promises to terminate within its buffer.
template <typename Text>
bool Terminated(const Text& text) {
  return std::ranges::find(text, std::ranges::range_value_t<Text>{}) != std::ranges::end(text);
}

inline void Registers(int count) {
  using namespace devlib;
  const int index = Device(count);
  const uint16_t reg = g_stream.Word();
  const uint8_t len = g_stream.Byte() % 6;
  uint32_t value = g_stream.Long();
  ovVidHidCls_Dev_RegRead(index, reg, len, &value);
  ovVidHidCls_Dev_RegWrite(index, reg, len, &value);
  ovVidHidCls_HID_ParamRead(g_stream.Byte(), &value);
  ovVidHidCls_HID_ParamWrite(g_stream.Byte(), &value);
}

// The I2C calls; lengths go past what a request carries, buffers are as long as promised.
inline void I2c(int count) {
  using namespace devlib;
  const int index = Device(count);
  const uint8_t dev = (g_stream.Byte() & 1) != 0 ? 0xA0 : g_stream.Byte();
  ovVidHidCls_I2C_SetAddrMode(dev, g_stream.Byte());
  const uint8_t sub_len = g_stream.Byte() % 70;
  const uint8_t len = g_stream.Byte() % 70;
  std::vector<uint8_t> sub = Buffer(sub_len);
  std::vector<uint8_t> data = Buffer(len);
  switch (g_stream.Byte() % 7) {
    case 0:
      ovVidHidCls_Dev_I2C_Read(index, dev, sub_len, sub.data(), len, data.data());
      break;
    case 1:
      ovVidHidCls_Dev_I2C_Write(index, dev, sub_len, sub.data(), len, data.data());
      break;
    case 2:
      ovVidHidCls_Dev_I2C_WriteRaw(index, dev, len, data.data());
      break;
    case 3:
      ovVidHidCls_Dev_I2C_ReadDirect(index, dev, sub_len, sub.data(), len, data.data());
      break;
    case 4:
      ovVidHidCls_HID_I2C_Read_Ex(dev, sub_len, sub.data(), len, data.data());
      break;
    case 5:
      ovVidHidCls_HID_I2C_Write_Ex(dev, sub_len, sub.data(), len, data.data());
      break;
    default: {
      uint32_t mode = 0;
      ovVidHidCls_I2C_GetAddrMode(dev, &mode);
      break;
    }
  }
}

inline void SpiAndCustom(int count) {
  using namespace devlib;
  const int index = Device(count);
  const uint8_t target = g_stream.Byte();
  const uint8_t end = g_stream.Byte() & 1;
  const uint8_t cmd_len = g_stream.Byte() % 70;
  const uint8_t len = g_stream.Byte() % 70;
  std::vector<uint8_t> cmd = Buffer(cmd_len);
  std::vector<uint8_t> data = Buffer(len);
  if ((g_stream.Byte() & 1) != 0) {
    ovVidHidCls_Dev_SPI_CmdRead(index, target, end, cmd_len, cmd.data(), len, data.data());
  } else {
    ovVidHidCls_Dev_SPI_CmdWrite(index, target, end, cmd_len, cmd.data(), len, data.data());
  }
  auto command = std::make_unique<CustomCmdBuffer>();
  command->Code = g_stream.Byte();
  g_stream.Fill(std::span(command->Operands));
  ovVidHidCls_Custom_CMD_Read(index, command.get());
  ovVidHidCls_Custom_CMD_Write(index, command.get());
}

inline void ChipAndIdentity(int count) {
  using namespace devlib;
  const int index = Device(count);
  uint8_t gen = 0;
  if (ovVidHidCls_GetDevChipGen(index, &gen) == 1) Check(gen != 0);
  ovVidHidCls_GetDevRecordedChipGen(index, &gen);
  int vid = 0;
  int pid = 0;
  ovVidHidCls_Dev_GetVidPid(index, &vid, &pid);
  ovVidHidCls_GetVidPid(&vid, &pid);
  auto path = std::make_unique<std::array<char16_t, kDevPathOutChars>>();
  if (ovVidHidCls_GetDevPath(index, *path) == 1) Check(Terminated(*path));
  const int block = ovVidHidCls_GetDeviceBlockSize(index);
  Check(block == 0 || block == kDeviceBlockBytes);
  std::vector<uint8_t> dest(g_stream.Word() % (kDeviceBlockBytes + 2));
  const int built = ovVidHidCls_BuildDeviceBlock(index, dest);
  Check(built == 0 || (built == block && static_cast<size_t>(built) <= dest.size()));
  ovVidHidCls_GetDevCount();
  ovVidHidCls_GetUnusedDevCount();
  ovVidHidCls_GetDevKind();
}

// The boot-memory queries: they take addresses, lengths and texts from what the device holds.
inline void BootMemory(int count) {
  using namespace devlib;
  uint8_t major = 0;
  uint8_t minor = 0;
  ovVidHidCls_GetFwVersion(&major, &minor);
  uint32_t value = 0;
  ovVidHidCls_GetBootHeader(&value);
  uint8_t byte = 0;
  ovVidHidCls_GetBootConfigByte(&byte);
  auto date = std::make_unique<std::array<char, kBuildDateChars>>();
  auto time = std::make_unique<std::array<char, kBuildTimeChars>>();
  if (ovVidHidCls_GetFwBuildTime(*date, *time) == S_OK)
    Check(Terminated(*date) && Terminated(*time));
  ovVidHidCls_GetDevProperty(kDevPropertyFeatures, &value);
  ovVidHidCls_GetDevProperty(kDevPropertyChipVersion, &value);
  auto text = std::make_unique<std::array<char16_t, kUsbStringChars>>();
  if (ovVidHidCls_Dev_GetUsbString(Device(count), g_stream.Byte() % 4, *text) == S_OK)
    Check(Terminated(*text));
}

inline void Flash(int) {
  using namespace devlib;
  const uint8_t offset = g_stream.Byte();
  const uint16_t len = g_stream.Word() % 300;
  std::vector<uint8_t> head(len);
  ovVidHidCls_SPI_Flash_ReadHead(offset, len, head.data());
  SFlashInfo info;
  ovVidHidCls_SPI_Flash_GetInfo(0, &info);
  const uint32_t address = g_stream.Long();
  std::vector<uint8_t> data(g_stream.Byte());
  ovVidHidCls_SPI_Flash_Read(address, static_cast<uint32_t>(data.size()), data.data());
}

// Writes that read before they write: USB strings, flash ranges and the flash driver's steps.
inline void Writes(int count) {
  using namespace devlib;
  const int index = Device(count);
  std::u16string text(g_stream.Byte() % 140, u'\0');
  for (char16_t& unit : text)
    unit = g_stream.Word();
  ovVidHidCls_Dev_SetUsbString(index, g_stream.Byte() % 4, text);
  const uint32_t address = g_stream.Long();
  std::vector<uint8_t> data = Buffer(g_stream.Byte());
  const auto len = static_cast<uint16_t>(data.size());
  switch (g_stream.Byte() % 6) {
    case 0:
      ovVidHidCls_SPI_Flash_Write(address, len, data.data());
      break;
    case 1:
      ovVidHidCls_SPI_Flash_WriteConfig(static_cast<uint8_t>(address), len, data.data());
      break;
    case 2:
      sflash_Update(index, address, len, data.data());
      break;
    case 3:
      sflash_PageProgram(index, address, len, data.data());
      break;
    case 4:
      ovVidHidCls_Dev_LiftWriteProtect(index);
      ovVidHidCls_Dev_RestoreWriteProtect(index);
      break;
    default:
      sflash_SectorErase(index, address);
      sflash_Unprotect(index);
      sflash_Protect(index);
      break;
  }
}

// The VX5210 memory calls and the generation-5 configuration: records the device hands back
// whole, and ranges the caller's buffer holds exactly.
inline void MemoryAndSettings(int count) {
  using namespace devlib;
  const auto index = static_cast<uint8_t>(Device(count));
  const uint16_t low = g_stream.Word();
  const uint32_t address = low | uint32_t{g_stream.Byte() & 1u} << 16;
  std::vector<uint8_t> data = Buffer(g_stream.Word() % 0x110);
  const auto len = static_cast<uint32_t>(data.size());
  switch (g_stream.Byte() % 4) {
    case 0:
      ovVidHidCls_XuByteRead(index, address, len, data.data());
      break;
    case 1:
      ovVidHidCls_XuByteWrite(index, address, len, data.data());
      break;
    case 2:
      ovVidHidCls_UserArea_Read(index, address, data.data(), len);
      break;
    default:
      ovVidHidCls_UserArea_Write(index, address, data.data(), len);
      break;
  }
  auto settings = std::make_unique<DevSettings>();
  if (ovVidHidCls_GetDevSettings(index, settings.get()) == 1) {
    Check(Terminated(settings->ChipName) && Terminated(settings->String0) &&
          Terminated(settings->String1) && Terminated(settings->String2) &&
          Terminated(settings->String4));
  }
  if ((g_stream.Byte() & 1) != 0) {
    // Texts without a terminator too: the record is the caller's.
    g_stream.Fill(std::span(reinterpret_cast<uint8_t*>(settings.get()), sizeof(DevSettings)));
  }
  ovVidHidCls_SetDevSettings(index, settings.get());
}

using Group = void (*)(int count);
inline constexpr Group kGroups[] = {Registers,  I2c,   SpiAndCustom, ChipAndIdentity,
                                    BootMemory, Flash, Writes,       MemoryAndSettings};

// Each set bit of groups runs one group; the groups repeat over the sixteen bits.
inline void RunGroups(uint16_t groups, int devices) {
  for (int bit = 0; bit < 16; ++bit) {
    if ((groups >> bit & 1) != 0) kGroups[bit % std::size(kGroups)](devices);
  }
}

// The ports a target does not fuzz have no devices; the system's would enumerate the machine's
// own on every input that the fuzzed port's discovery keeps nothing of.
class NoHidDevices final : public port::HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return {}; }
  std::unique_ptr<port::HidDevice> Open(std::string_view, port::HidOpenFlags) override {
    return nullptr;
  }
};

class NoKsDevices final : public port::KsBackend {
 public:
  port::HResult EnumerateCategory(const port::Guid&,
                                  std::vector<port::KsMoniker>* devices) override {
    devices->clear();
    return port::kSFalse;
  }
  port::HResult BindFilter(const port::KsMoniker&, port::KsFilter** out) override {
    *out = nullptr;
    return port::kErrDeviceNotConnected;
  }
};

// The library's mutex as one thread sees it: every wait succeeds at once, and the depth tells
// whether each request gave back what it took. (A real one, even the process's own, cost more
// per request than the fake transfer behind it, guarding against threads that are not there.)
class RequestMutex final : public port::NamedMutex {
 public:
  bool Wait(uint32_t) override {
    ++depth;
    return true;
  }
  void Release() override {
    Check(depth > 0);
    --depth;
  }
  bool AlreadyExisted() const override { return false; }
  int depth = 0;
};

// The process-wide hooks every reply target installs once, before its own backend: the clock,
// the log, ports without devices and the library mutex (the machine-wide one is kept, not
// leaked).
struct LibrarySetup {
  LibrarySetup()
      : mutex(new RequestMutex),
        named_mutex(devlib::ReplaceLibraryMutexForTest(std::unique_ptr<port::NamedMutex>(mutex))) {
    port::InstallClock(&g_clock);
    port::InstallHidBackend(&no_hid);
    port::InstallKsBackend(&no_ks);
    devlib::InstallLogSink(&log);
  }
  RequestMutex* mutex;  // the library's
  std::unique_ptr<port::NamedMutex> named_mutex;
  NoHidDevices no_hid;
  NoKsDevices no_ks;
  DiscardingLog log;
};

// After the library's close: no request holds the mutex, no interface is alive.
inline void CheckClosed(const LibrarySetup& setup) {
  Check(setup.mutex->depth == 0 && port::LiveKsObjects() == 0);
}

// Back to no initialisation, with the flash driver's chip-select state forgotten.
inline void ResetLibrary() {
  devlib::ResetLibraryStateForTest();
  devlib::sflash_wire::ResetSelectStateForTest();
}

}  // namespace fuzz
