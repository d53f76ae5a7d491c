// Generation 2 (the VX5210 bridge): the boot memory is read and written one byte per custom
// command 0xEE. It starts with a 47-byte header holding the firmware version and the addresses
// of the USB strings, each a length byte and up to 31 bytes of ANSI text.
#include <algorithm>
#include <array>
#include <string>

#include "devlib/boot/boot_generations.h"
#include "devlib/core/entry_points.h"
#include "platform/code_page.h"

namespace devlib {
namespace {

constexpr uint8_t kMemoryCommand = 0xEE;
constexpr size_t kHeaderBytes = 47;
constexpr size_t kMajorAt = 9;
constexpr size_t kMinorAt = 10;
constexpr size_t kMaxTextBytes = 31;

using Header = std::array<uint8_t, kHeaderBytes>;

HResult ReadByte(int index, uint16_t address, uint8_t* value) {
  CustomCmdBuffer command;
  command.Code = kMemoryCommand;
  command.Operands[0] = static_cast<uint8_t>(address >> 8);
  command.Operands[1] = static_cast<uint8_t>(address);
  command.Operands[2] = 1;
  if (ovVidHidCls_Custom_CMD_Read(index, &command) != S_OK) return E_FAIL;
  *value = command.Operands[0];
  return S_OK;
}

HResult WriteByte(int index, uint16_t address, uint8_t value) {
  CustomCmdBuffer command;
  command.Code = kMemoryCommand;
  // The high byte is 0 for every address inside the string area; a string running past 0xFF
  // goes on at 0x100 instead of wrapping over the header.
  command.Operands[0] = static_cast<uint8_t>(address >> 8);
  command.Operands[1] = static_cast<uint8_t>(address);
  command.Operands[2] = 1;
  command.Operands[3] = value;
  return ovVidHidCls_Custom_CMD_Write(index, &command);
}

HResult ReadHeader(int index, Header& header) {
  for (size_t i = 0; i < header.size(); ++i)
    if (ReadByte(index, static_cast<uint16_t>(i), &header[i]) != S_OK) return E_FAIL;
  return S_OK;
}

// Where the header says a string of this type lies; 0 for none.
uint8_t StringAddress(const Header& header, int type) {
  switch (type) {
    case 0:
      return header[22];
    case 1:
      return header[21];
    case 2:
      return header[23];
    default:
      return 0;
  }
}

}  // namespace

HResult FwVersionGen2(uint8_t* major, uint8_t* minor) {
  Header header{};
  if (ReadHeader(0, header) != S_OK) return E_FAIL;
  *major = header[kMajorAt];
  *minor = header[kMinorAt];
  return S_OK;
}

HResult UsbStringReadGen2(int index, int type, std::span<char16_t, kUsbStringChars> out) {
  Header header{};
  if (ReadHeader(index, header) != S_OK) return E_FAIL;
  const uint8_t address = StringAddress(header, type);
  if (address == 0) return S_OK;
  uint8_t length = 0;
  if (ReadByte(index, address, &length) != S_OK) return E_FAIL;
  std::string text(std::min<size_t>(length, kMaxTextBytes), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t byte = 0;
    if (ReadByte(index, static_cast<uint16_t>(address + 1 + i), &byte) != S_OK) return E_FAIL;
    text[i] = static_cast<char>(byte);
  }
  std::array<char16_t, kUsbStringChars> wide{};
  port::CurrentCodePage().ToUtf16(text, std::span(wide).first(kUsbStringChars - 1));
  std::copy(wide.begin(), wide.end(), out.begin());
  return S_OK;
}

HResult UsbStringWriteGen2(int index, int type, std::u16string_view text) {
  if (text.size() > kMaxTextBytes) return E_FAIL;
  Header header{};
  if (ReadHeader(index, header) != S_OK) return E_FAIL;
  const uint8_t address = StringAddress(header, type);
  if (address == 0) return S_OK;
  std::array<char, kMaxTextBytes> ansi{};
  const size_t length = port::CurrentCodePage().FromUtf16(text, ansi);
  if (WriteByte(index, address, static_cast<uint8_t>(length)) != S_OK) return E_FAIL;
  for (size_t i = 0; i < length; ++i) {
    if (WriteByte(index, static_cast<uint16_t>(address + 1 + i), static_cast<uint8_t>(ansi[i])) !=
        S_OK)
      return E_FAIL;
  }
  return S_OK;
}

}  // namespace devlib
