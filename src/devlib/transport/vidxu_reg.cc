// Register access over the maker's unit: extended XDATA, XDATA, then the 8-bit register control.
#include <algorithm>
#include <array>

#include "devlib/base/chip.h"
#include "devlib/base/log.h"
#include "devlib/transport/bus_error.h"
#include "devlib/transport/byte_parts.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/vidxu_unit.h"

namespace devlib {
namespace {

constexpr uint8_t kMaxRegisterBytes = 4;

bool ValidRequest(const RegRequest* request) {
  return request != nullptr && request->Len >= 1 && request->Len <= kMaxRegisterBytes;
}

uint32_t LittleEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

// The Len low bytes of the value into out, low byte first.
void PutValue(const RegRequest& request, std::span<uint8_t> out) {
  for (size_t i = 0; i < request.Len; ++i)
    out[i] = static_cast<uint8_t>(request.Value >> (8 * i));
}

// A get of Len bytes into Value.
bool GetValue(void* handle, uint8_t selector, RegRequest& request) {
  std::array<uint8_t, kMaxRegisterBytes> bytes{};
  if (!VidxuGet(handle, selector, std::span(bytes).first(request.Len))) return false;
  request.Value = LittleEndian(std::span(bytes).first(request.Len));
  return true;
}

enum class Step { kDone, kNext, kFailed };

Step ReadExtended(void* handle, RegRequest& request) {
  const uint16_t index = request.Index;
  XuBlock block{Low(index), High(index), request.Len};
  if (!VidxuSet(handle, XU_XDATA_EX_READ, block)) return Step::kNext;
  block.fill(0);
  if (!VidxuGet(handle, XU_XDATA_EX_READ, block)) {
    Log("vidxu_RegRead XU_XDATA_EX_READ Get Index:0x%04x  Len:%x -> 0x%x Fail", U(index),
        U(request.Len), U(request.Value));
    return Step::kNext;
  }
  request.Value = LittleEndian(std::span(block).first(request.Len));
  Log("vidxu_RegRead XU_XDATA_EX_READ Get Index:0x%04x  Len:%x -> 0x%x OK", U(index),
      U(request.Len), U(request.Value));
  return Step::kDone;
}

Step ReadXdata(void* handle, RegRequest& request) {
  const uint16_t index = request.Index;
  if (!vidxu_SetXferLen(handle, 3)) return Step::kFailed;
  const uint8_t set[3] = {Low(index), High(index), request.Len};
  bool got = false;
  if (VidxuSet(handle, XU_XDATA_READ, set)) {
    got = GetValue(handle, XU_XDATA_READ, request);
    if (got) {
      Log("vidxu_RegRead XU_XDATA_READ Get Index:0x%04x  Len:%x -> 0x%08x OK", U(index),
          U(request.Len), U(request.Value));
    } else {
      Log("vidxu_RegRead XU_XDATA_READ Get Index:0x%04x  Len:%x -> Fail 0x%x", U(index),
          U(request.Len), 0u);
    }
  } else {
    Log("vidxu_RegRead XU_XDATA_READ Set Index:0x%04x  Len:%x -> Fail 0x%x", U(index),
        U(request.Len), 0u);
  }
  vidxu_ResetXferLen(handle);
  return got ? Step::kDone : Step::kNext;
}

bool ReadRegister(void* handle, RegRequest& request) {
  const uint16_t index = request.Index;
  if (!vidxu_SetXferLen(handle, 2)) return false;
  const uint8_t set[2] = {Low(index), request.Len};
  bool got = false;
  if (VidxuSet(handle, XU_REG_READ, set)) {
    got = GetValue(handle, XU_REG_READ, request);
    if (got) {
      Log("vidxu_RegRead XU_REG_READ Get Index:0x%08x  Len:%x -> 0x%08x OK", U(index),
          U(request.Len), U(request.Value));
    } else {
      Log("vidxu_RegRead XU_REG_READ Get Index:0x%08x  Len:%x -> Fail", U(index), U(request.Len));
    }
  } else {
    Log("vidxu_RegRead XU_REG_READ Set Index:0x%08x  Len:%x -> Fail", U(index), U(request.Len));
  }
  vidxu_ResetXferLen(handle);
  return got;
}

// A variable-length write: the length control around one set of len bytes.
Step WriteVariable(void* handle, uint8_t selector, std::span<const uint8_t> bytes) {
  if (!vidxu_SetXferLen(handle, static_cast<uint8_t>(bytes.size()))) return Step::kFailed;
  const bool ok = VidxuSet(handle, selector, bytes) != 0;
  vidxu_ResetXferLen(handle);
  return ok ? Step::kDone : Step::kNext;
}

}  // namespace

int vidxu_RegRead(void* handle, RegRequest* request) {
  if (!ValidRequest(request)) return 0;
  if (ReadExtended(handle, *request) == Step::kDone) return 1;
  const Step xdata = ReadXdata(handle, *request);
  if (xdata != Step::kNext) return xdata == Step::kDone ? 1 : 0;
  return ReadRegister(handle, *request) ? 1 : 0;
}

int vidxu_RegWrite(void* handle, RegRequest* request) {
  if (!ValidRequest(request)) return 0;
  const uint16_t index = request->Index;
  const uint8_t len = request->Len;

  XuBlock block{Low(index), High(index), len};
  PutValue(*request, std::span(block).subspan(3));
  if (VidxuSet(handle, XU_XDATA_EX_WRITE, block)) {
    Log("vidxu_RegWrite XU_XDATA_EX_WRITE Index:0x%04x  Len:%x OK", U(index), U(len));
    return 1;
  }
  Log("vidxu_RegWrite XU_XDATA_EX_WRITE Index:0x%04x  Len:%x -> Fail 0x%x", U(index), U(len), 0u);

  // The same bytes as the extended block: index low, index high, Len, the value.
  const Step xdata = WriteVariable(handle, XU_XDATA_WRITE, std::span(block).first(len + 3u));
  if (xdata == Step::kFailed) return 0;
  if (xdata == Step::kDone) {
    Log("vidxu_RegWrite XU_XDATA_WRITE Index:0x%04x  Len:%x OK", U(index), U(len));
    return 1;
  }
  Log("vidxu_RegWrite XU_XDATA_WRITE Index:0x%04x  Len:%x -> Fail 0x%x", U(index), U(len), 0u);

  std::array<uint8_t, 2 + kMaxRegisterBytes> reg{Low(index), len};
  PutValue(*request, std::span(reg).subspan(2));
  const Step step = WriteVariable(handle, XU_REG_WRITE, std::span(reg).first(len + 2u));
  if (step == Step::kDone) {
    Log("vidxu_RegWrite  XU_REG_WRITE Index:0x%08x  Len:%x -> 0x%08x OK", U(index), U(len),
        U(request->Value));
    return 1;
  }
  if (step == Step::kNext)
    Log("vidxu_RegWite  XU_REG_WRITE Index:0x%08x  Len:%x -> Fail", U(index), U(len));
  return 0;
}

int vidxu_RegRead_Ex(void* handle, RegRequest* request) {
  if (!ValidRequest(request)) return 0;
  const uint16_t index = request->Index;
  if (!vidxu_SetXferLen(handle, 3)) return 0;
  const uint8_t set[3] = {Low(index), High(index), request->Len};
  bool ok = false;
  if (!VidxuSet(handle, XU_XDATA_READ, set)) {
    Log("vidxu_RegRead_Ex PUT Index:0x%04x  Len:%x -> Fail 0x%x", U(index), U(request->Len), 0u);
  } else if (!GetValue(handle, XU_XDATA_READ, *request)) {
    Log("vidxu_RegRead_Ex GET Index:0x%04x  Len:%x -> Fail 0x%x", U(index), U(request->Len), 0u);
  } else {
    ok = true;
    Log("vidxu_RegRead_Ex Index:0x%04x  Len:%x -> 0x%08x OK", U(index), U(request->Len),
        U(request->Value));
  }
  vidxu_ResetXferLen(handle);
  return ok ? 1 : 0;
}

int vidxu_RegWrite_Ex(void* handle, RegRequest* request) {
  if (!ValidRequest(request)) return 0;
  const uint16_t index = request->Index;
  std::array<uint8_t, 3 + kMaxRegisterBytes> bytes{Low(index), High(index), request->Len};
  PutValue(*request, std::span(bytes).subspan(3));
  const bool ok = WriteVariable(handle, XU_XDATA_WRITE,
                                std::span(bytes).first(request->Len + 3u)) == Step::kDone;
  if (ok) {
    Log("vidxu_RegWrite_Ex Index:0x%04x  Len:%x OK", U(index), U(request->Len));
  } else {
    Log("vidxu_RegWrite_Ex Index:0x%04x  Len:%x -> Fail 0x%x", U(index), U(request->Len), 0u);
  }
  return ok ? 1 : 0;
}

int vidxu_GetChipGen(void* handle, uint8_t* gen) {
  if (gen == nullptr) return 0;
  *gen = kChipGenDefault;
  RegRequest request;
  request.Index = 0x0000;
  request.Len = 4;
  request.Value = 0;
  if (!vidxu_RegRead(handle, &request)) return 0;
  *gen = ChipGenFromChipId(static_cast<uint8_t>(request.Value));
  return 1;
}

uint32_t vidxu_I2cBusError(void* handle) {
  return I2cBusErrorVia(vidxu_RegRead, handle);
}

}  // namespace devlib
