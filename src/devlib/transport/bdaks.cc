#include "devlib/transport/bdaks.h"

#include <algorithm>

#include "devlib/base/chip.h"
#include "devlib/transport/ks_property.h"
#include "platform/ks.h"

namespace devlib {
namespace {

// The 8-bit path hands the value back in the payload; more than a u32 cannot be taken.
constexpr uint8_t kMaxRegBytes = 4;

int Block(void* handle, uint32_t flags, KsBlockBuffer& buffer) {
  return ks_Exchange(handle, kBdaPropertySet, BDAKS_I2C, flags, buffer);
}

int RegRead8(void* handle, RegRequest* request) {
  if (request->Len > kMaxRegBytes) return 0;
  KsBlockBuffer buffer;
  buffer.Target = kBdaChipAddress;
  buffer.SentCount = 1;
  buffer.ReadCount = request->Len;
  buffer.Payload[0] = static_cast<uint8_t>(request->Index & 0xFF);
  if (!Block(handle, port::kKsPropertyGet, buffer)) return 0;
  uint32_t value = 0;
  for (uint8_t i = 0; i < request->Len; ++i)
    value |= uint32_t{buffer.Payload[i]} << (8 * i);
  request->Value = value;
  return 1;
}

int RegWrite8(void* handle, RegRequest* request) {
  if (request->Len > kMaxRegBytes) return 0;
  KsBlockBuffer buffer;
  buffer.Target = kBdaChipAddress;
  buffer.SentCount = request->Len + 1u;
  buffer.ReadCount = 0;
  buffer.Payload[0] = static_cast<uint8_t>(request->Index & 0xFF);
  const uint32_t value = request->Value;
  for (uint8_t i = 0; i < request->Len; ++i)
    buffer.Payload[1 + i] = static_cast<uint8_t>(value >> (8 * i));
  return Block(handle, port::kKsPropertySet, buffer);
}

int Select16(void* handle, const RegRequest& request, KsWordBuffer& buffer) {
  buffer.WordA = static_cast<uint32_t>(request.Index << 8) | request.Len;
  buffer.WordB = 0;
  return ks_Exchange(handle, kBdaPropertySet, BDAKS_REG_SELECT, port::kKsPropertySet, buffer);
}

int RegRead16(void* handle, RegRequest* request) {
  KsWordBuffer buffer;
  if (!Select16(handle, *request, buffer)) return 0;
  buffer.WordA = 0;
  buffer.WordB = 0;
  if (!ks_Exchange(handle, kBdaPropertySet, BDAKS_REG_DATA, port::kKsPropertyGet, buffer)) return 0;
  request->Value = buffer.WordA;
  return 1;
}

int RegWrite16(void* handle, RegRequest* request) {
  KsWordBuffer buffer;
  if (!Select16(handle, *request, buffer)) return 0;
  buffer.WordA = request->Value;
  buffer.WordB = 0;
  return ks_Exchange(handle, kBdaPropertySet, BDAKS_REG_DATA, port::kKsPropertySet, buffer);
}

bool WideIndex(void* handle, const RegRequest& request) {
  // A failed version read counts as version 0: the 8-bit path.
  RegRequest version;
  version.Index = kRegChipVersion;
  version.Len = 1;
  if (!RegRead8(handle, &version)) version.Value = 0;
  return version.Value >= kBdaWideIndexVersion && request.Index > 0xFF;
}

int FillI2c(const I2cRequest& request, KsBlockBuffer& buffer, bool write) {
  if (request.SubAddrLen > kRequestBytes || request.DataLen > kRequestBytes) return 0;
  if (write && size_t{request.SubAddrLen} + request.DataLen > kKsPayloadBytes) return 0;
  buffer.Target = request.DevAddr;
  buffer.SentCount = request.SubAddrLen + (write ? request.DataLen : 0u);
  buffer.ReadCount = write ? 0u : request.DataLen;
  uint8_t* end = std::copy_n(request.SubAddr, request.SubAddrLen, buffer.Payload);
  if (write) std::copy_n(request.Data, request.DataLen, end);
  return 1;
}

}  // namespace

int bdaks_RegRead(void* handle, RegRequest* request) {
  if (request == nullptr) return 0;
  return WideIndex(handle, *request) ? RegRead16(handle, request) : RegRead8(handle, request);
}

int bdaks_RegWrite(void* handle, RegRequest* request) {
  if (request == nullptr) return 0;
  return WideIndex(handle, *request) ? RegWrite16(handle, request) : RegWrite8(handle, request);
}

int bdaks_I2cRead(void* handle, I2cRequest* request) {
  KsBlockBuffer buffer;
  if (request == nullptr || !FillI2c(*request, buffer, false)) return 0;
  if (!Block(handle, port::kKsPropertyGet, buffer)) return 0;
  std::copy_n(buffer.Payload, request->DataLen, request->Data);
  return 1;
}

int bdaks_I2cWrite(void* handle, I2cRequest* request) {
  KsBlockBuffer buffer;
  if (request == nullptr || !FillI2c(*request, buffer, true)) return 0;
  return Block(handle, port::kKsPropertySet, buffer);
}

}  // namespace devlib
