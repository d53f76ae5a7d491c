// SPI command steps, custom commands and the raw set over the maker's unit.
#include <algorithm>
#include <array>

#include "devlib/base/library_state.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/vidxu_unit.h"
#include "devlib/transport/vidxu_vx.h"

namespace devlib {
namespace {

constexpr size_t kSpiHeader = 3;  // target, count, EndFlag

}  // namespace

int vidxu_SpiCmdWrite(void* handle, SpiCmdRequest* request) {
  if (request == nullptr) return 0;
  const size_t length = kSpiHeader + request->CmdLen + request->DataLen;
  if (length > kXuMaxVariableBytes) return 0;
  std::array<uint8_t, kXuMaxVariableBytes> bytes{};
  bytes[0] = static_cast<uint8_t>(request->Target);
  bytes[1] = static_cast<uint8_t>(request->CmdLen + request->DataLen);
  bytes[2] = request->EndFlag;
  std::copy_n(request->Cmd, request->CmdLen, bytes.begin() + kSpiHeader);
  std::copy_n(request->Data, request->DataLen, bytes.begin() + kSpiHeader + request->CmdLen);
  if (!vidxu_SetXferLen(handle, static_cast<uint8_t>(length))) return 0;
  const bool ok = VidxuSet(handle, XU_SPI_WRITE, std::span(bytes).first(length)) != 0;
  vidxu_ResetXferLen(handle);
  return ok ? 1 : 0;
}

int vidxu_SpiCmdRead(void* handle, SpiCmdRequest* request) {
  if (request == nullptr || request->DataLen > kXuMaxVariableBytes) return 0;
  if (request->CmdLen != 0) {
    // The command goes first with chip select held; the read step then releases it or not.
    SpiCmdRequest command = *request;
    command.EndFlag = 0;
    command.DataLen = 0;
    if (!vidxu_SpiCmdWrite(handle, &command)) return 0;
  }
  if (!vidxu_SetXferLen(handle, kSpiHeader)) return 0;
  const uint8_t set[kSpiHeader] = {static_cast<uint8_t>(request->Target), request->DataLen,
                                   request->EndFlag};
  const bool ok = VidxuSet(handle, XU_SPI_READ, set) &&
                  VidxuGet(handle, XU_SPI_READ, std::span(request->Data).first(request->DataLen));
  vidxu_ResetXferLen(handle);
  return ok ? 1 : 0;
}

int vidxu_Custom_CMD_Read(void* handle, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return 0;
  switch (CurrentVariant()) {
    case 0:
      break;
    case 1:
      return VxCustomRead(handle, buffer);
    case 2:
      return ZektaCustomRead(handle, buffer);
    default:
      return 0;
  }
  XuBlock block{};
  std::copy(std::begin(buffer->Operands), std::end(buffer->Operands), block.begin());
  if (!VidxuSet(handle, XU_CUSTOM_CMD_READ, block)) return 0;
  block.fill(0);
  // A reply that never came is no answer: the buffer keeps what it held.
  if (!VidxuGet(handle, XU_CUSTOM_CMD_READ, block)) return 0;
  // Operand i takes reply byte i: reply byte 0 is not passed back.
  std::copy_n(block.begin() + 1, kXuBlockBytes - 1, buffer->Operands);
  buffer->Operands[kXuBlockBytes - 1] = 0;
  return 1;
}

int vidxu_Custom_CMD_Write(void* handle, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return 0;
  switch (CurrentVariant()) {
    case 0:
      break;
    case 1:
      return VxCustomWrite(handle, buffer);
    case 2:
      return ZektaCustomWrite(handle, buffer);
    default:
      return 0;
  }
  return VidxuSet(handle, XU_CUSTOM_CMD_WRITE, buffer->Operands);
}

int vidxu_RawSet(void* handle, uint8_t mode, uint8_t selector, std::span<const uint8_t, 32> data) {
  if (mode > 1) return 0;
  return VidxuSet(handle, selector, data);
}

}  // namespace devlib
