// The VX5210 unit's command control (selector 2, 32 bytes): registers, one-byte I2C transfers,
// and the custom commands, with code 0xEE going through the bridge memory protocol.
#include "devlib/transport/vidxu_vx.h"

#include <algorithm>
#include <array>
#include <span>

#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/base/xu_variants.h"
#include "devlib/transport/byte_parts.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/xub.h"
#include "platform/clock.h"

namespace devlib {
namespace {

constexpr uint8_t kCommandControl = 2;
constexpr uint8_t kMemoryCommand = 0xEE;
constexpr size_t kMaxMemoryCount = 32;
// A 0xEE write's data starts at buffer byte 4: operands 3..31.
constexpr size_t kMaxMemoryWrite = sizeof(CustomCmdBuffer::Operands) - 3;
// VxCustomRead tries a failed set or get once more after this wait. A read whose first set and
// first get both fail sleeps 50 + 5 + 50 = 105 ms on the caller's thread.
constexpr uint32_t kRetryWaitMs = 50;
constexpr uint32_t kReplyWaitMs = 5;

using Command = std::array<uint8_t, kXuBlockBytes>;

// The index is the same variant number by which the custom commands are dispatched to this unit.
// Property set and node both come from this one entry, so they stay a matching pair.
constexpr const XuVariantInfo& kUnit = kXuVariants[1];
int SetCommand(void* handle, const Command& command) {
  return xu_KsSet(handle, kUnit.propertySet, XuUnitNode(kUnit), kCommandControl, command);
}
// Clearing the reply first means a get that fills fewer than 32 bytes leaves zeros behind it, not
// bytes of an earlier attempt.
int GetReply(void* handle, Command& reply) {
  reply.fill(0);
  return xu_KsGet(handle, kUnit.propertySet, XuUnitNode(kUnit), kCommandControl, reply);
}

// Bytes 3 to 31 stay zero.
Command Make(uint8_t b0, uint8_t b1, uint8_t b2) {
  Command command{};
  command[0] = b0;
  command[1] = b1;
  command[2] = b2;
  return command;
}

// The I2C command: sub-address bytes (high byte of a two-byte address first in the record,
// low byte first on the wire), device address, widths.
bool MakeI2c(const I2cRequest& request, uint8_t b0, Command* command) {
  // Both I2C operations rely on this check: past it, DataLen is 1 or 2, which bounds their access
  // to Data and to the reply.
  if (request.DataLen == 0 || request.DataLen > kVxMaxI2cData || request.SubAddrLen > kVxMaxSubAddr)
    return false;
  *command = Command{};
  (*command)[0] = b0;
  // Sub-address 0x1234 is held as {0x12, 0x34} and goes out as 0x34 in byte 3 and 0x12 in byte 4.
  // With two data bytes, byte 6 becomes 0x01 | 0x10 = 0x11; with one-byte widths it is 0.
  const bool two = request.SubAddrLen >= 2;
  (*command)[3] = two ? request.SubAddr[1] : request.SubAddr[0];
  (*command)[4] = two ? request.SubAddr[0] : request.SubAddr[1];
  (*command)[5] = static_cast<uint8_t>(request.DevAddr);
  (*command)[6] =
      static_cast<uint8_t>(((request.DataLen >> 1) & 1) | ((request.SubAddrLen & 2) << 3));
  return true;
}

// The handle must have been a KsControl pointer before it became void*, since the cast checks
// nothing.
port::KsControl* Control(void* handle) {
  return static_cast<port::KsControl*>(handle);
}

}  // namespace

// A read is two transfers on the same selector: a set that names the register, then a get that
// fetches its value. Another command sent between them would come between the index and its reply.
// On failure request->Value is left as it was.
int vidxu_Vx_RegRead(void* handle, RegRequest* request) {
  if (request == nullptr) return 0;
  const uint16_t index = request->Index;
  Command reply{};
  if (!SetCommand(handle,
                  Make(0x01, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8))) ||
      !GetReply(handle, reply)) {
    Log("vidxu_Vx_RegRead  Index:0x%08x  -> Fail", U(index));
    return 0;
  }
  // Reply byte 0 is skipped and the value is low byte first: bytes 1 and 2 of 0x78 and 0x56 give
  // 0x5678.
  request->Value = static_cast<uint32_t>(reply[1] | reply[2] << 8);
  Log("vidxu_Vx_RegRead  Index:0x%08x  -> 0x%08x OK", U(index), U(request->Value));
  return 1;
}

int vidxu_Vx_RegWrite(void* handle, RegRequest* request) {
  if (request == nullptr) return 0;
  const uint16_t index = request->Index;
  const uint32_t value = request->Value;
  // Index first, value second: register 0x1234 with value 0x5678 sends 01 34 12, then 03 78 56. If
  // the index command fails, the value is not sent.
  return SetCommand(handle,
                    Make(0x01, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8))) &&
                 SetCommand(handle, Make(0x03, static_cast<uint8_t>(value),
                                         static_cast<uint8_t>(value >> 8)))
             ? 1
             : 0;
}

int vidxu_Vx_I2cRead(void* handle, I2cRequest* request) {
  if (request == nullptr) return 0;
  Command command;
  Command reply{};
  if (!MakeI2c(*request, 0xE0, &command) || !SetCommand(handle, command) ||
      !GetReply(handle, reply)) {
    Log("vidxu_Vx_I2cRead  Index:0x%08x  -> Fail",
        U(static_cast<uint32_t>(request->SubAddr[0] << 8 | request->SubAddr[1])));
    return 0;
  }
  // The second byte of a two-byte width comes after the first.
  std::copy_n(reply.begin() + 1, request->DataLen, request->Data);
  return 1;
}

// Uses the same record as the read, with the data in bytes 1 and 2, which MakeI2c leaves zero. No
// reply is fetched, so the result covers only the transfer of the command.
int vidxu_Vx_I2cWrite(void* handle, I2cRequest* request) {
  if (request == nullptr) return 0;
  Command command;
  if (!MakeI2c(*request, 0x05, &command)) return 0;
  command[1] = request->Data[0];
  if (request->DataLen == 2) command[2] = request->Data[1];
  return SetCommand(handle, command);
}

int VxCustomRead(void* handle, CustomCmdBuffer* buffer) {
  const uint8_t* op = buffer->Operands;
  // For this code the operands are address high, address low and count: 0x12, 0x34, 4 reads four
  // bytes from 0x1234.
  if (buffer->Code == kMemoryCommand) {
    const auto address = static_cast<uint16_t>(op[0] << 8 | op[1]);
    const uint8_t count = op[2];
    if (count > kMaxMemoryCount) return 0;
    uint8_t bytes[kMaxMemoryCount] = {};
    // The read goes to a local array, so a failure partway leaves the caller's operands untouched.
    // On success they are cleared, and the data starts at operand 0, over the address and count.
    if (!xub_MemRead(Control(handle), bytes, address, count)) return 0;
    std::fill(std::begin(buffer->Operands), std::end(buffer->Operands), 0);
    std::copy_n(bytes, count, buffer->Operands);
    return 1;
  }
  Command command{};
  switch (buffer->Code) {
    case 0x00:
    case 0x01:
      // Operands hold the address high byte first and the command wants it low byte first, hence
      // op[1] before op[0].
      command = Make(buffer->Code, op[1], op[0]);
      break;
    case 0xF0:
      // The operands are sent as they stand, all 32 bytes. Any code without a case of its own
      // sends the zeroed command.
      std::copy(std::begin(buffer->Operands), std::end(buffer->Operands), command.begin());
      break;
    default:
      break;
  }
  Log("VX5210 ExRead Set BufData[0-3]:0x%02x, 0x%02x, 0x%02x, 0x%02x", command[0], command[1],
      command[2], command[3]);
  if (!SetCommand(handle, command)) {
    port::Sleep(kRetryWaitMs);
    if (!SetCommand(handle, command)) {
      Log("VX5210 ExRead put Retry Fail");
      return 0;
    }
  }
  // The wait separates the accepted command from the first request for its reply. A failed get is
  // repeated without sending the command again.
  port::Sleep(kReplyWaitMs);
  Command reply{};
  if (!GetReply(handle, reply)) {
    port::Sleep(kRetryWaitMs);
    if (!GetReply(handle, reply)) {
      Log("VX5210 Read get Retry Fail");
      return 0;
    }
  }
  Log("VX5210 ExRead Get BufData[0-3]:0x%02x, 0x%02x, 0x%02x, 0x%02x", reply[0], reply[1], reply[2],
      reply[3]);
  std::copy(reply.begin(), reply.end(), buffer->Operands);
  return 1;
}

int VxCustomWrite(void* handle, CustomCmdBuffer* buffer) {
  const uint8_t* op = buffer->Operands;
  if (buffer->Code == kMemoryCommand) {
    const auto address = static_cast<uint16_t>(op[0] << 8 | op[1]);
    const uint8_t count = op[2];
    // The data cannot reach past the buffer.
    if (count > kMaxMemoryWrite) return 0;
    // Data follows the two address bytes and the count, so it begins at op[3].
    return xub_MemWrite(Control(handle), address, op + 3, count) ? 1 : 0;
  }
  Command last{};
  bool ok = false;
  switch (buffer->Code) {
    case 0x00:
    case 0x01:
      // Operands 0 and 1 are the address, 2 and 3 the value, high byte first. Code 0x01 with 12 34
      // 56 78 sends 01 34 12, then 03 78 56; code 0x00 sends its value under 0x02 instead. The
      // order matters, because the second command carries no address.
      last = Make(static_cast<uint8_t>(buffer->Code == 0x00 ? 0x02 : 0x03), op[3], op[2]);
      ok = SetCommand(handle, Make(buffer->Code, op[1], op[0])) && SetCommand(handle, last);
      break;
    case 0xF0:
      std::copy(std::begin(buffer->Operands), std::end(buffer->Operands), last.begin());
      ok = SetCommand(handle, last);
      break;
    default:
      last = Make(0x00, op[3], op[2]);
      ok = SetCommand(handle, Command{}) && SetCommand(handle, last);
      break;
  }
  if (!ok) {
    Log("VX5210 ExWrite Fail Cmd:0x%02x Addr:0x%02x 0x%02x", buffer->Code, op[0], op[1]);
    return 0;
  }
  Log("VX5210 ExWrite OK Buf data[0-3]: 0x%02X 0x%02X 0x%02X 0x%02x", last[0], last[1], last[2],
      last[3]);
  return 1;
}

}  // namespace devlib
