#include "devlib/transport/vendks.h"

#include <algorithm>

#include "devlib/transport/ks_property.h"
#include "platform/ks.h"

namespace devlib {
namespace {

uint32_t WidthCode(uint8_t len) {
  return len == 2 || len == 4 ? len : 1;
}

int Select(void* handle, const RegRequest& request, KsWordBuffer& buffer) {
  buffer.WordA = static_cast<uint32_t>((request.Index & 0xFF) << 8) | WidthCode(request.Len);
  buffer.WordB = 0;
  return ks_Exchange(handle, kVendorVideoPropertySet, VENDKS_REG_SELECT, port::kKsPropertySet,
                     buffer);
}

// A request whose result a get collects from the same property set: the set, then the get
// with the body cleared; the first count payload bytes come back in out.
int RequestThenCollect(void* handle, uint32_t request_id, uint32_t data_id, KsBlockBuffer& buffer,
                       uint8_t* out, size_t count) {
  if (!ks_Exchange(handle, kVendorVideoPropertySet, request_id, port::kKsPropertySet, buffer))
    return 0;
  buffer.ClearBody();
  if (!ks_Exchange(handle, kVendorVideoPropertySet, data_id, port::kKsPropertyGet, buffer))
    return 0;
  std::copy_n(buffer.Payload, count, out);
  return 1;
}

}  // namespace

int vendks_RegRead(void* handle, RegRequest* request) {
  if (request == nullptr) return 0;
  KsWordBuffer buffer;
  if (!Select(handle, *request, buffer)) return 0;
  buffer.WordA = 0;
  buffer.WordB = 0;
  if (!ks_Exchange(handle, kVendorVideoPropertySet, VENDKS_REG_DATA, port::kKsPropertyGet, buffer))
    return 0;
  request->Value = buffer.WordA;
  return 1;
}

int vendks_RegWrite(void* handle, RegRequest* request) {
  if (request == nullptr) return 0;
  KsWordBuffer buffer;
  if (!Select(handle, *request, buffer)) return 0;
  buffer.WordA = request->Value;
  return ks_Exchange(handle, kVendorVideoPropertySet, VENDKS_REG_DATA, port::kKsPropertySet,
                     buffer);
}

int vendks_I2cRead(void* handle, I2cRequest* request) {
  if (request == nullptr || request->SubAddrLen > kRequestBytes || request->DataLen > kRequestBytes)
    return 0;
  KsBlockBuffer buffer;
  buffer.Target = request->DevAddr;
  buffer.SentCount = request->SubAddrLen;
  buffer.ReadCount = request->DataLen;
  std::copy_n(request->SubAddr, request->SubAddrLen, buffer.Payload);
  return RequestThenCollect(handle, VENDKS_I2C_READ_REQUEST, VENDKS_I2C_DATA, buffer, request->Data,
                            request->DataLen);
}

int vendks_I2cWrite(void* handle, I2cRequest* request) {
  if (request == nullptr || request->SubAddrLen > kRequestBytes ||
      request->DataLen > kRequestBytes ||
      size_t{request->SubAddrLen} + request->DataLen > kKsPayloadBytes)
    return 0;
  KsBlockBuffer buffer;
  buffer.Target = request->DevAddr;
  buffer.SentCount = request->SubAddrLen + request->DataLen;
  buffer.ReadCount = 0;
  std::copy_n(request->Data, request->DataLen,
              std::copy_n(request->SubAddr, request->SubAddrLen, buffer.Payload));
  return ks_Exchange(handle, kVendorVideoPropertySet, VENDKS_I2C_DATA, port::kKsPropertySet,
                     buffer);
}

int vendks_SpiCmdRead(void* handle, SpiCmdRequest* request) {
  if (request == nullptr || request->CmdLen > kRequestBytes || request->DataLen > kRequestBytes)
    return 0;
  KsBlockBuffer buffer;
  buffer.Target = request->Target;
  buffer.SentCount = request->CmdLen + 1u;
  buffer.ReadCount = request->DataLen;
  buffer.Payload[0] = request->EndFlag;
  std::copy_n(request->Cmd, request->CmdLen, buffer.Payload + 1);
  return RequestThenCollect(handle, VENDKS_SPI_READ_REQUEST, VENDKS_SPI_DATA, buffer, request->Data,
                            request->DataLen);
}

int vendks_SpiCmdWrite(void* handle, SpiCmdRequest* request) {
  if (request == nullptr || request->CmdLen > kRequestBytes || request->DataLen > kRequestBytes ||
      size_t{request->CmdLen} + request->DataLen + 1 > kKsPayloadBytes)
    return 0;
  KsBlockBuffer buffer;
  buffer.Target = request->Target;
  buffer.SentCount = request->CmdLen + request->DataLen + 1u;
  buffer.ReadCount = 0;
  buffer.Payload[0] = request->EndFlag;
  std::copy_n(request->Data, request->DataLen,
              std::copy_n(request->Cmd, request->CmdLen, buffer.Payload + 1));
  return ks_Exchange(handle, kVendorVideoPropertySet, VENDKS_SPI_DATA, port::kKsPropertySet,
                     buffer);
}

}  // namespace devlib
