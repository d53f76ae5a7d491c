// Chip identification, register and parameter access of a HID bridge.
#include "devlib/transport/hidreg.h"
#include "devlib/transport/bus_error.h"

#include "devlib/base/chip.h"
#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/transport/hid_reports.h"

namespace devlib {
namespace {

using hid_reports::Builder;
using hid_reports::Command;
using hid_reports::High;
using hid_reports::Low;
using hid_reports::Report;

constexpr size_t kMaxRegisterBytes = 4;

uint32_t LittleEndian32(const Report& reply) {
  return static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
         static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 24;
}

// The first Len bytes of the value, low byte first.
void PutValue(Builder& builder, const RegRequest& request) {
  const uint32_t value = request.Value;
  for (size_t i = 0; i < request.Len; ++i)
    builder.Put(static_cast<uint8_t>(value >> (8 * i)));
}

// The 8-bit register commands exist only on generation-1 chips.
bool UsesShortIndex(uint8_t chip_gen, uint16_t index) {
  return chip_gen == 1 && index <= 0xFF;
}

}  // namespace

int hidreg_GetChipGen(void* handle, uint8_t* gen) {
  if (gen == nullptr) return 0;
  *gen = kChipGenDefault;
  // A 16-bit read of register 0x0000, 4 bytes: the chip id comes back in reply byte 0.
  if (!hid_reports::SetCommand(handle, {0x08, 0x00, 0x00, 0x04})) return 0;
  Report reply{};
  if (!hid_reports::GetData(handle, reply)) return 0;
  *gen = ChipGenFromChipId(reply[0]);
  return 1;
}

int hidreg_RegRead(void* handle, RegRequest* request) {
  if (request == nullptr || request->Len > kMaxRegisterBytes) return 0;
  // A query that fails falls back to the generation found at initialisation; with none known,
  // no form is guessed.
  uint8_t gen = kChipGenDefault;
  if (!hidreg_GetChipGen(handle, &gen)) gen = ChipGenOfHandle(handle);
  if (gen == kChipGenUnknown) return 0;

  const uint16_t index = request->Index;
  const uint8_t len = request->Len;
  const Command command = UsesShortIndex(gen, index) ? Command{0x00, Low(index), len, 0x00}
                                                     : Command{0x08, Low(index), High(index), len};
  if (!hid_reports::SetCommand(handle, command)) return 0;

  Report reply{};
  if (!hid_reports::GetData(handle, reply)) {
    Log("hidreg_RegRead Add:0x%04x Len:0x%02x -> Fail", unsigned{index}, unsigned{len});
    return 0;
  }
  request->Value = LittleEndian32(reply);
  Log("HID RegRead Add:0x%04x Len:0x%02x -> 0x%08x OK", unsigned{index}, unsigned{len},
      static_cast<unsigned>(request->Value));
  return 1;
}

int hidreg_RegWrite(void* handle, RegRequest* request) {
  if (request == nullptr || request->Len > kMaxRegisterBytes) return 0;
  // The device's generation recorded at initialisation: a write costs no chip-id query.
  const uint8_t gen = ChipGenOfHandle(handle);
  if (gen == kChipGenUnknown) return 0;
  const bool short_index = UsesShortIndex(gen, request->Index);
  const uint16_t index = request->Index;
  const uint8_t len = request->Len;

  Report data;
  Builder builder(data);
  if (short_index) {
    if (!hid_reports::SetCommand(handle, {0x01, 0x00, 0x00, 0x00})) return 0;
    builder.Put(Low(index)).Put(len);
  } else {
    if (!hid_reports::SetCommand(handle, {0x09, 0x00, 0x00, 0x00})) return 0;
    builder.Put(Low(index)).Put(High(index)).Put(len);
  }
  PutValue(builder, *request);

  const bool ok = hid_reports::SetData(handle, data);
  if (ok) {
    Log("hidreg_RegWrite Add:0x%02x Len:0x%02x -> 0x%02x OK", unsigned{index}, unsigned{len},
        static_cast<unsigned>(request->Value));
  } else {
    Log("hidreg_RegWrite Add:0x%02x Len:0x%02x -> 0x%02x Fail", unsigned{index}, unsigned{len},
        static_cast<unsigned>(request->Value));
  }
  return ok ? 1 : 0;
}

int hidreg_ParamRead(void* handle, RegRequest* request) {
  if (request == nullptr || request->Len > kMaxRegisterBytes) return 0;
  if (!hid_reports::SetCommand(handle, {0x04, Low(request->Index), request->Len, 0x00})) return 0;
  Report reply{};
  if (!hid_reports::GetData(handle, reply)) return 0;
  request->Value = LittleEndian32(reply);
  return 1;
}

int hidreg_ParamWrite(void* handle, RegRequest* request) {
  if (request == nullptr || request->Len > kMaxRegisterBytes) return 0;
  if (!hid_reports::SetCommand(handle, {0x05, 0x00, 0x00, 0x00})) return 0;
  Report data;
  Builder builder(data);
  builder.Put(Low(request->Index)).Put(request->Len);
  PutValue(builder, *request);
  return hid_reports::SetData(handle, data) ? 1 : 0;
}

uint32_t hidreg_I2cBusError(void* handle) {
  return I2cBusErrorVia(hidreg_RegRead, handle);
}

}  // namespace devlib
