// Any device behaviour behind the HID port: which feature transfers succeed and what every get
// hands back come from the input, and so do the arguments of the public calls that reach a HID
// bridge. Nothing may read or write outside a report or a caller's buffer (the sanitizers watch),
// hang, or hand the port a report it cannot carry.
//
// Input: byte 0 the device count (1..3) and, in bit 7, whether the library is opened for HID
// devices only; bytes 1..2 which groups of calls run, then one stream
// that the calls' arguments and the device's answers are both drawn from, in the order they are
// needed. Past its end every transfer succeeds with zeros.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devlib/core/boot_queries.h"
#include "devlib/core/library_mutex.h"
#include "devlib/core/library_state.h"
#include "devlib/core/log.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/storage/sflash.h"
#include "devlib/storage/sflash_wire.h"
#include "devlib/transport/hiddev.h"
#include "emu/hid_report_descriptor.h"
#include "platform/clock.h"
#include "platform/hid.h"
#include "platform/hid_descriptor.h"
#include "platform/named_mutex.h"
#include "platform/virtual_clock.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

class Stream {
 public:
  void Reset(std::span<const uint8_t> data) {
    data_ = data;
    at_ = 0;
  }
  uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Long() { return uint32_t{Word()} | uint32_t{Word()} << 16; }
  void Fill(std::span<uint8_t> out) {
    for (uint8_t& byte : out)
      byte = Byte();
  }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
};

Stream g_stream;
// Every transfer takes a millisecond, so the library's bounded waits end within a few thousand
// transfers.
port::VirtualClock g_clock(0, 1);

constexpr uint8_t kReportIds[] = {0x87, 0x93, 0x97};
constexpr size_t kMaxReport = devlib::kHidMaxReportData + 1;

bool KnownReport(uint8_t id) {
  for (uint8_t known : kReportIds) {
    if (id == known) return true;
  }
  return false;
}

class FuzzedBridge final : public port::HidDevice {
 public:
  bool GetAttributes(port::HidAttributes& attributes) override {
    attributes = {0x1209, 0x0001, 0x0100};
    return true;
  }
  bool GetCapabilities(port::HidCapabilities& caps) override {
    port::HidDescriptorParse parse =
        port::ParseHidReportDescriptor(emu::BridgeHidReportDescriptor(true));
    if (!parse.ok()) return false;
    caps = std::move(parse.collections.front());
    return true;
  }
  // A control byte decides each transfer: bit 7 set refuses it.
  bool SetFeature(std::span<const uint8_t> report) override {
    Check(!report.empty() && report.size() <= kMaxReport && KnownReport(report[0]));
    g_clock.Advance(1000);
    return (g_stream.Byte() & 0x80) == 0;
  }
  bool GetFeature(std::span<uint8_t> report) override {
    Check(!report.empty() && report.size() <= kMaxReport && KnownReport(report[0]));
    g_clock.Advance(1000);
    if ((g_stream.Byte() & 0x80) != 0) return false;
    g_stream.Fill(report);
    return true;
  }
};

class FuzzedBackend final : public port::HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return paths; }
  std::unique_ptr<port::HidDevice> Open(std::string_view, port::HidOpenFlags) override {
    return std::make_unique<FuzzedBridge>();
  }
  std::vector<std::string> paths;
};

// Formats every line, so a format that does not match its arguments shows up.
class DiscardingLog final : public devlib::LogSink {
 public:
  void Write(std::string_view) override {}
};

// A caller's buffer of exactly n bytes, so that a write past n is caught.
std::vector<uint8_t> Buffer(size_t n) {
  std::vector<uint8_t> buffer(n);
  g_stream.Fill(buffer);
  return buffer;
}

int Device(int count) {
  return g_stream.Byte() % (count + 1);  // one past the table's devices too
}

using namespace devlib;

void Registers(int count) {
  const int index = Device(count);
  const uint16_t reg = g_stream.Word();
  const uint8_t len = g_stream.Byte() % 6;
  uint32_t value = g_stream.Long();
  ovVidHidCls_Dev_RegRead(index, reg, len, &value);
  ovVidHidCls_Dev_RegWrite(index, reg, len, &value);
  ovVidHidCls_HID_ParamRead(g_stream.Byte(), &value);
  ovVidHidCls_HID_ParamWrite(g_stream.Byte(), &value);
}

// The I2C calls; lengths go past what a report carries, buffers are as long as promised.
void I2c(int count) {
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
      ovVidHidCls_I2C_ReadDirect(dev, sub_len, sub.data(), len, data.data());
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

void SpiAndCustom(int count) {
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
  g_stream.Fill(std::span(command->Operands));
  ovVidHidCls_Custom_CMD_Read(index, command.get());
  ovVidHidCls_Custom_CMD_Write(index, command.get());
}

void ChipAndIdentity(int count) {
  const int index = Device(count);
  uint8_t gen = 0;
  ovVidHidCls_GetDevChipGen(index, &gen);
  int vid = 0;
  int pid = 0;
  ovVidHidCls_Dev_GetVidPid(index, &vid, &pid);
  ovVidHidCls_GetDevCount();
  ovVidHidCls_GetDevKind();
}

// The boot-memory queries: they take addresses, lengths and texts from what the device holds.
void BootMemory(int count) {
  uint8_t major = 0;
  uint8_t minor = 0;
  ovVidHidCls_GetFwVersion(&major, &minor);
  uint32_t value = 0;
  ovVidHidCls_GetBootHeader(&value);
  uint8_t byte = 0;
  ovVidHidCls_GetBootConfigByte(&byte);
  auto date = std::make_unique<std::array<char, kBuildDateChars>>();
  auto time = std::make_unique<std::array<char, kBuildTimeChars>>();
  ovVidHidCls_GetFwBuildTime(*date, *time);
  ovVidHidCls_GetDevProperty(kDevPropertyFeatures, &value);
  ovVidHidCls_GetDevProperty(kDevPropertyChipVersion, &value);
  auto text = std::make_unique<std::array<char16_t, kUsbStringChars>>();
  ovVidHidCls_Dev_GetUsbString(Device(count), g_stream.Byte() % 4, *text);
}

void Flash(int) {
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
void Writes(int count) {
  const int index = Device(count);
  std::u16string text(g_stream.Byte() % 140, u'\0');
  for (char16_t& unit : text)
    unit = g_stream.Word();
  ovVidHidCls_Dev_SetUsbString(index, g_stream.Byte() % 4, text);
  const uint32_t address = g_stream.Long();
  std::vector<uint8_t> data = Buffer(g_stream.Byte());
  const auto len = static_cast<uint16_t>(data.size());
  switch (g_stream.Byte() % 5) {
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
    default:
      sflash_SectorErase(index, address);
      sflash_Unprotect(index);
      sflash_Protect(index);
      break;
  }
}

using Group = void (*)(int count);
constexpr Group kGroups[] = {Registers,  I2c,   SpiAndCustom, ChipAndIdentity,
                             BootMemory, Flash, Writes};

struct Setup {
  // A mutex of this process's own, as under --emulate; the machine-wide one is kept, not leaked.
  Setup() : named_mutex(ReplaceLibraryMutexForTest(port::CreateNamedMutex(""))) {
    port::InstallClock(&g_clock);
    port::InstallHidBackend(&backend);
    InstallLogSink(&log);
  }
  std::unique_ptr<port::NamedMutex> named_mutex;
  FuzzedBackend backend;
  DiscardingLog log;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 3) return 0;
  const int devices = 1 + data[0] % 3;
  const uint16_t groups = static_cast<uint16_t>(data[1] | data[2] << 8);
  g_stream.Reset(std::span(data, size).subspan(3));

  setup.backend.paths.clear();
  for (int i = 0; i < devices; ++i)
    setup.backend.paths.push_back("fuzz-" + std::to_string(i));

  ResetLibraryStateForTest();
  sflash_wire::ResetSelectStateForTest();
  if (((data[0] & 0x80) != 0 ? ovVidHidCls_Init_Ex(2) : ovVidHidCls_Init()) == 1) {
    Check(ovVidHidCls_GetDevCount() == devices);
    // Each set bit runs one group; the groups repeat over the sixteen bits.
    for (int bit = 0; bit < 16; ++bit) {
      if ((groups >> bit & 1) != 0) kGroups[bit % std::size(kGroups)](devices);
    }
  }
  ovVidHidCls_UnInit();
  return 0;
}
