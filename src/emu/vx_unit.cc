#include "emu/vx_unit.h"

#include <algorithm>

namespace emu {
namespace {

constexpr size_t kBlockShort = 32;
constexpr size_t kBlockLong = 33;
constexpr size_t kMaxPieces = 128;  // data pieces the bridge buffers before a commit
constexpr size_t kPieceBytes = 32;
constexpr size_t kReadBlockBytes = 32;
constexpr uint8_t kModeQuery = 0x07;
constexpr uint8_t kWidthTwoData = 0x01;
constexpr uint8_t kWidthTwoSub = 0x10;

uint16_t Word(uint8_t lo, uint8_t hi) {
  return static_cast<uint16_t>(lo | hi << 8);
}

// The boot header of a device fresh from the factory: version at 9 and 10, the addresses of
// the strings (manufacturer, product, serial) at 21, 22 and 23; each string a length byte and
// its ANSI text.
void WriteFactoryHeader(std::span<uint8_t> memory) {
  struct Text {
    uint8_t at;
    const char* text;
  };
  static constexpr Text kStrings[] = {
      {0x30, "Emulated Bridge"}, {0x50, "VX5210 Camera"}, {0x70, "EMU0001"}};
  std::fill_n(memory.begin(), 0x100, 0x00);
  memory[0] = 0x52;
  memory[1] = 0x10;  // chip: 5210
  memory[2] = 0x78;
  memory[3] = 0x17;  // VID 0x1778
  memory[9] = 0x01;
  memory[10] = 0x07;  // firmware v01.07
  memory[21] = kStrings[0].at;
  memory[22] = kStrings[1].at;
  memory[23] = kStrings[2].at;
  for (const Text& string : kStrings) {
    const std::string_view text = string.text;
    memory[string.at] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), memory.begin() + string.at + 1);
  }
}

}  // namespace

uint16_t VxCrc16(std::span<const uint8_t> bytes) {
  // Nibble table of the polynomial 0x1021.
  static constexpr uint16_t kNibble[16] = {0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5,
                                           0x60C6, 0x70E7, 0x8108, 0x9129, 0xA14A, 0xB16B,
                                           0xC18C, 0xD1AD, 0xE1CE, 0xF1EF};
  uint16_t crc = 0;
  for (const uint8_t byte : bytes) {
    crc = static_cast<uint16_t>((crc << 4) ^ kNibble[((crc >> 12) ^ (byte >> 4)) & 0x0F]);
    crc = static_cast<uint16_t>((crc << 4) ^ kNibble[((crc >> 12) ^ (byte & 0x0F)) & 0x0F]);
  }
  return crc;
}

VxUnit::VxUnit(Chip& chip, bool factory_header) : chip_(chip) {
  chip_.registers().WriteByte(kRegUnlock, kUnlockPowerOn);
  chip_.registers().WriteByte(kRegLock, kLockPowerOn);
  chip_.registers().WriteByte(kRegMode, kModePowerOn);
  if (factory_header) WriteFactoryHeader(chip_.eeprom().memory());
}

uint8_t VxUnit::MemoryByte(uint32_t address) {
  const auto memory = chip_.eeprom().memory();
  return memory[address % memory.size()];
}

void VxUnit::StoreMemory(uint32_t address, std::span<const uint8_t> bytes) {
  if (chip_.registers().WriteProtectPin()) return;
  const auto memory = chip_.eeprom().memory();
  for (size_t i = 0; i < bytes.size(); ++i)
    memory[(address + i) % memory.size()] = bytes[i];
}

uint16_t VxUnit::Register16(uint16_t index) {
  return static_cast<uint16_t>(chip_.RegRead(index, 2));
}

bool VxUnit::Set(uint8_t selector, std::span<const uint8_t> data) {
  if (data.size() != kBlockShort && data.size() != kBlockLong) return false;
  if (selector == kCommandControl) {
    command_answer_.reset();  // a new request drops the unread answer
    if (data[0] == kModeQuery && data[1] == kModeQuery) {
      command_answer_ = std::vector<uint8_t>{kModeQuery, mode_};
      return true;
    }
    return mode_ == 2 ? OnCommandMode2(data) : OnCommand(data);
  }
  if (selector == kMemoryControl) {
    memory_answer_.reset();
    return OnMemory(data);
  }
  return false;
}

bool VxUnit::Get(uint8_t selector, std::span<uint8_t> data) {
  if (data.size() != kBlockShort && data.size() != kBlockLong) return false;
  const auto& answer = selector == kCommandControl  ? command_answer_
                       : selector == kMemoryControl ? memory_answer_
                                                    : std::optional<std::vector<uint8_t>>{};
  if (!answer) return false;
  std::fill(data.begin(), data.end(), 0);
  std::copy_n(answer->begin(), std::min(answer->size(), data.size()), data.begin());
  return true;
}

bool VxUnit::OnCommand(std::span<const uint8_t> data) {
  const uint16_t operand = Word(data[1], data[2]);
  switch (data[0]) {
    case 0x00:  // select a memory word; the answer is the word
      word_address_ = operand;
      command_answer_ = {0x00, MemoryByte(operand), MemoryByte(operand + 1u)};
      return true;
    case 0x01:  // select a register; the answer is its value
      register_ = operand;
      command_answer_ = {0x01, static_cast<uint8_t>(Register16(operand)),
                         static_cast<uint8_t>(Register16(operand) >> 8)};
      return true;
    case 0x02: {  // write the selected memory word
      const uint8_t word[2] = {data[1], data[2]};
      StoreMemory(word_address_, word);
      return true;
    }
    case 0x03:  // write the selected register
      chip_.RegWrite(register_, 2, operand);
      return true;
    case 0x04:  // read memory at an address (the memory protocol's register read)
      command_answer_ = {0x04, MemoryByte(operand), MemoryByte(operand + 1u)};
      return true;
    case 0x05:
      return I2cWrite(data);
    case 0xE0:
      return I2cRead(data);
    case 0xF0:  // direct register read
      command_answer_ = {0xF0, static_cast<uint8_t>(Register16(operand)),
                         static_cast<uint8_t>(Register16(operand) >> 8)};
      return true;
    default:
      return false;
  }
}

// Mode 2 puts the command in byte 1 and the low byte of its operand in byte 0.
bool VxUnit::OnCommandMode2(std::span<const uint8_t> data) {
  const uint16_t operand = Word(data[0], data[2]);
  switch (data[1]) {
    case 0x04:
      command_answer_ = {data[0], MemoryByte(operand), MemoryByte(operand + 1u)};
      return true;
    case 0x00:
    case 0x01:
      register_ = operand;
      command_answer_ = {data[0], static_cast<uint8_t>(Register16(operand)),
                         static_cast<uint8_t>(Register16(operand) >> 8)};
      return true;
    case 0x02:
    case 0x03:
      chip_.RegWrite(register_, 2, operand);
      return true;
    default:
      return false;
  }
}

// 05, data lo, data hi, sub lo, sub hi, device, widths. The EEPROM gets the high byte of a
// two-byte sub-address first.
bool VxUnit::I2cWrite(std::span<const uint8_t> data) {
  const uint8_t widths = data[6];
  std::vector<uint8_t> bytes;
  if ((widths & kWidthTwoSub) != 0) bytes.push_back(data[4]);
  bytes.push_back(data[3]);
  bytes.push_back(data[1]);
  if ((widths & kWidthTwoData) != 0) bytes.push_back(data[2]);
  // Unacknowledged (the part is busy): the request stalls and the host tries again.
  return chip_.I2cWrite(data[5], bytes);
}

// E0, 00, 00, sub lo, sub hi, device, widths; the answer carries the data from byte 1.
bool VxUnit::I2cRead(std::span<const uint8_t> data) {
  const uint8_t widths = data[6];
  std::vector<uint8_t> sub;
  if ((widths & kWidthTwoSub) != 0) sub.push_back(data[4]);
  sub.push_back(data[3]);
  std::vector<uint8_t> answer{0xE0, 0x00};
  if ((widths & kWidthTwoData) != 0) answer.push_back(0x00);
  if (!chip_.I2cWriteRead(data[5], sub, std::span(answer).subspan(1))) return false;
  command_answer_ = std::move(answer);
  return true;
}

bool VxUnit::Commit() {
  const bool unlocked = chip_.registers().ReadByte(kRegUnlock) == 0x20 &&
                        (chip_.registers().ReadByte(kRegMode) & 0xA0) == 0xA0 &&
                        (chip_.registers().ReadByte(kRegLock) & 0x01) == 0;
  if (!unlocked || block_length_ > received_.size()) return false;
  StoreMemory(block_address_, std::span(received_).first(block_length_));
  received_.clear();
  return true;
}

bool VxUnit::OnMemory(std::span<const uint8_t> data) {
  const uint16_t operand = Word(data[1], data[2]);
  switch (data[0]) {
    case 0x00:  // a new transfer starts at this address
      block_address_ = operand;
      received_.clear();
      return true;
    case 0x01: {
      if (received_.size() >= kMaxPieces * kPieceBytes) return false;
      const auto piece = data.subspan(1, std::min(kPieceBytes, data.size() - 1));
      received_.insert(received_.end(), piece.begin(), piece.end());
      return true;
    }
    case 0x02:
      block_length_ = operand;
      return true;
    case 0x03: {
      if (block_length_ > received_.size()) return false;
      const uint16_t crc = VxCrc16(std::span(received_).first(block_length_));
      memory_answer_ = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
      return true;
    }
    case 0x10:
    case 0x20:
      return Commit();
    case 0x11:
    case 0x21:
    case 0x24:
    case 0x25:
    case 0x5A:
    case 0xF8:
      return true;  // housekeeping of the real bridge; nothing to model
    case 0x12:
    case 0x22: {
      std::vector<uint8_t> answer{1};
      if (data[0] == 0x12) {
        for (size_t i = 0; i < std::min<size_t>(block_length_, kReadBlockBytes); ++i)
          answer.push_back(MemoryByte(block_address_ + static_cast<uint32_t>(i)));
      }
      memory_answer_ = std::move(answer);
      return true;
    }
    case 0xF0:
      control_register_ = operand;
      return true;
    case 0xF1:
      chip_.registers().WriteByte(control_register_, data[1]);
      return true;
    case 0xF2:
      memory_answer_ = {chip_.registers().ReadByte(operand)};
      return true;
    case 0xF3: {
      std::vector<uint8_t> answer;
      for (uint32_t i = 0; i < kReadBlockBytes; ++i)
        answer.push_back(MemoryByte(operand + i));
      memory_answer_ = std::move(answer);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace emu
