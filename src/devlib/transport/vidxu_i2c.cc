// I2C over the maker's unit: the extended 32-byte controls where the unit has them and the
// request fits, else the legacy variable-length controls, which carry up to 64 bytes (so a
// 32-byte EEPROM piece goes that way).
#include <algorithm>
#include <array>

#include "devlib/base/log.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/vidxu_unit.h"

namespace devlib {
namespace {

// The extended controls: 0x00, DevAddr, flag, SubAddrLen, sub-address, DataLen, data; a read's
// reply is a count byte and at most 31 data bytes.
constexpr size_t kExHeader = 5;
constexpr size_t kExMaxBytes = kXuI2cExMaxBytes;
constexpr size_t kExMaxReadData = kXuI2cExMaxReadData;
static_assert(kExMaxBytes == kXuBlockBytes - kExHeader);
constexpr size_t kLegacyHeader = 3;
constexpr size_t kLegacyMaxReadData = kXuMaxVariableBytes;

uint8_t Bit4Flag(const I2cRequest& request) {
  return static_cast<uint8_t>((request.Flags >> 4) & 1);
}

uint8_t DevAddr(const I2cRequest& request) {
  return static_cast<uint8_t>(request.DevAddr);
}

// The sub-address bytes the legacy write sends: only when Flags says there is one.
size_t LegacySubAddrLen(const I2cRequest& request) {
  return (request.Flags & kI2cFlagSubAddr) != 0 ? request.SubAddrLen : 0;
}

// Puts the extended header and the sub-address; returns where DataLen goes.
size_t PutExHeader(XuBlock& block, const I2cRequest& request) {
  block[1] = DevAddr(request);
  block[2] = Bit4Flag(request);
  block[3] = request.SubAddrLen;
  std::copy_n(request.SubAddr, request.SubAddrLen, block.begin() + 4);
  return 4 + request.SubAddrLen;
}

enum class Step { kDone, kNext, kFailed };

Step ReadExtended(void* handle, I2cRequest& request) {
  if (kExHeader + request.SubAddrLen > kXuBlockBytes || request.DataLen > kExMaxReadData)
    return Step::kNext;
  XuBlock block{};
  block[PutExHeader(block, request)] = request.DataLen;
  if (!VidxuSet(handle, XU_I2C_READ_EX, block)) return Step::kNext;
  block.fill(0);
  if (!VidxuGet(handle, XU_I2C_READ_EX, block)) return Step::kNext;
  const size_t count = std::min<size_t>(block[0], kExMaxReadData);
  Log("Vidxu I2c Read XU_I2C_READ_EX Read Add:0x%x SubAdd[00:0x%x Len:%x -> [0]0x%x OK",
      unsigned{DevAddr(request)}, unsigned{request.SubAddr[0]}, unsigned{request.DataLen},
      unsigned{block[1]});
  std::copy_n(block.begin() + 1, count, request.Data);
  // The count says how many bytes the device read; fewer than asked (none, when nothing
  // acknowledged) is not a read.
  return count >= request.DataLen ? Step::kDone : Step::kFailed;
}

bool ReadLegacy(void* handle, I2cRequest& request) {
  if (request.DataLen > kLegacyMaxReadData) return false;
  if (request.SubAddrLen != 0 && (request.Flags & kI2cFlagSubAddr) != 0) {
    // Point the device at the sub-address first; the read continues from there.
    I2cRequest pointer = request;
    pointer.DataLen = 0;
    if (!vidxu_I2cWrite(handle, &pointer)) return false;
  }
  if (!vidxu_SetXferLen(handle, kLegacyHeader)) return false;
  const uint8_t set[kLegacyHeader] = {DevAddr(request), request.DataLen, 0x01};
  const bool ok = VidxuSet(handle, XU_I2C_READ, set) &&
                  VidxuGet(handle, XU_I2C_READ, std::span(request.Data).first(request.DataLen));
  vidxu_ResetXferLen(handle);
  return ok && vidxu_I2cBusError(handle) == 0;
}

bool WriteLegacy(void* handle, const I2cRequest& request) {
  const size_t sub_len = LegacySubAddrLen(request);
  const size_t length = kLegacyHeader + sub_len + request.DataLen;
  if (length > kXuMaxVariableBytes) return false;
  std::array<uint8_t, kXuMaxVariableBytes> bytes{};
  bytes[0] = DevAddr(request);
  bytes[1] = static_cast<uint8_t>(sub_len + request.DataLen);
  bytes[2] = request.DataLen != 0 ? uint8_t{1} : Bit4Flag(request);
  std::copy_n(request.SubAddr, sub_len, bytes.begin() + kLegacyHeader);
  std::copy_n(request.Data, request.DataLen, bytes.begin() + kLegacyHeader + sub_len);
  if (!vidxu_SetXferLen(handle, static_cast<uint8_t>(length))) return false;
  const bool ok = VidxuSet(handle, XU_I2C_WRITE, std::span(bytes).first(length)) != 0;
  vidxu_ResetXferLen(handle);
  return ok && vidxu_I2cBusError(handle) == 0;
}

}  // namespace

int vidxu_I2cRead(void* handle, I2cRequest* request) {
  if (request == nullptr) return 0;
  const Step extended = ReadExtended(handle, *request);
  if (extended != Step::kNext) return extended == Step::kDone ? 1 : 0;
  return ReadLegacy(handle, *request) ? 1 : 0;
}

int vidxu_I2cWrite(void* handle, I2cRequest* request) {
  if (request == nullptr) return 0;
  if (request->SubAddrLen + request->DataLen <= kExMaxBytes) {
    XuBlock block{};
    const size_t at = PutExHeader(block, *request);
    block[at] = request->DataLen;
    std::copy_n(request->Data, request->DataLen, block.begin() + at + 1);
    if (VidxuSet(handle, XU_I2C_WRITE_EX, block)) {
      Log("Vidxu I2c Read XU_I2C_WRITE_EX Write Add:0x%x SubAdd[0]:0x%x Len:%x -> [0]0x%x OK",
          unsigned{DevAddr(*request)}, unsigned{request->SubAddr[0]}, unsigned{request->DataLen},
          unsigned{request->Data[0]});
      return 1;
    }
  }
  return WriteLegacy(handle, *request) ? 1 : 0;
}

}  // namespace devlib
