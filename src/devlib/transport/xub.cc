// The register control of the bridge protocol: the command mode, and register reads in the
// layout of that mode. Memory reads are register reads, one byte each.
#include "devlib/transport/xub.h"

#include "devlib/base/xu_variants.h"
#include "devlib/transport/byte_parts.h"
#include "devlib/transport/xu_ks.h"

namespace devlib {
namespace {

// Only S_OK counts.
bool IsSOk(port::HResult hr) {
  // Other non-negative results, such as S_FALSE, count as failures here.
  return hr == port::kSOk;
}

bool Request(port::KsControl* control, uint8_t selector, uint32_t node, uint32_t type,
             std::span<uint8_t> data) {
  // The property set is always that of variant 1, but the node comes from the caller.
  return xu_KsRequest(control, kXuVariants[1].propertySet, node, selector, type, data, IsSOk);
}

// The register-read request of a mode; an unknown mode sends zeros.
XubBlock RegReadRequest(BridgeMode mode, uint16_t address) {
  // Address 0x1234 goes out as 04 34 12 in mode 1 and as 34 04 12 in mode 2: only the first two
  // bytes change places.
  XubBlock request{};
  switch (mode) {
    case BridgeMode::kMode1:
      request[0] = 0x04;
      request[1] = Low(address);
      request[2] = High(address);
      break;
    case BridgeMode::kMode2:
      request[0] = Low(address);
      request[1] = 0x04;
      request[2] = High(address);
      break;
    case BridgeMode::kUnknown:
      break;
  }
  return request;
}

// A memory-control request carries 0xFF in every byte it does not name.
XubBlock ControlRequest(uint8_t command, uint16_t operand) {
  XubBlock block;
  block.fill(0xFF);
  block[0] = command;
  block[1] = Low(operand);
  block[2] = High(operand);
  return block;
}

}  // namespace

bool xub_Get(port::KsControl* control, uint8_t selector, uint32_t node, XubBlock& data) {
  return Request(control, selector, node, port::kKsPropertyGet, data);
}

bool xub_Set(port::KsControl* control, uint8_t selector, uint32_t node, const XubBlock& data) {
  XubBlock copy = data;  // the port takes one buffer for both directions
  return Request(control, selector, node, port::kKsPropertySet, copy);
}

// Returns 0 when both transfers worked, even if the reply names neither mode. Callers must look at
// *mode, which is kUnknown in that case and after a failure.
int xub_QueryMode(port::KsControl* control, BridgeMode* mode) {
  *mode = BridgeMode::kUnknown;
  XubBlock block{};
  block[0] = 0x07;
  block[1] = 0x07;
  if (!xub_Set(control, kXubRegisterControl, kXubNode, block)) return 1;
  block.fill(0);
  if (!xub_Get(control, kXubRegisterControl, kXubNode, block)) return 1;
  if (block[1] == 1 || block[1] == 2) *mode = static_cast<BridgeMode>(block[1]);
  return 0;
}

// The mode is asked for on every call, so one register read takes four transfers: set and get for
// the mode, then set and get for the value. *value is written only on success.
int xub_RegRead(port::KsControl* control, uint16_t* value, uint16_t address) {
  if (control == nullptr) return kXubNullHandle;
  BridgeMode mode = BridgeMode::kUnknown;
  xub_QueryMode(control, &mode);
  XubBlock block = RegReadRequest(mode, address);
  if (!xub_Set(control, kXubRegisterControl, kXubNode, block)) return kXubTransferFailed;
  block.fill(0);
  if (!xub_Get(control, kXubRegisterControl, kXubNode, block)) return kXubTransferFailed;
  *value = static_cast<uint16_t>(block[1] | block[2] << 8);
  return kXubOk;
}

// Each byte costs a full register read, so 32 bytes take 128 transfers. A failure partway returns
// false with the earlier bytes already stored. A count of 0 returns true without using the
// control.
bool xub_MemRead(port::KsControl* control, uint8_t* destination, uint16_t address, uint8_t count) {
  if (count != 0 && destination == nullptr) return false;
  for (uint8_t i = 0; i < count; ++i) {
    uint16_t value = 0;
    // The cast wraps the address at 16 bits: the byte after 0xFFFF comes from 0x0000.
    if (xub_RegRead(control, &value, static_cast<uint16_t>(address + i)) != kXubOk) return false;
    // The register value has 16 bits; only its low byte is the memory byte.
    destination[i] = Low(value);
  }
  return true;
}

// The answer is in reply byte 0, unlike register reads, which use bytes 1 and 2.
int xub_CtlRegRead(port::KsControl* control, uint16_t reg, uint8_t* value) {
  XubBlock block = ControlRequest(0xF2, reg);
  if (!xub_Set(control, kXubMemoryControl, kXubNode, block)) return 1;
  block.fill(0);
  if (!xub_Get(control, kXubMemoryControl, kXubNode, block)) return 1;
  *value = block[0];
  return 0;
}

// Two steps: 0xF0 names the register, 0xF1 carries the value. Register 0x0012 with value 0x0034
// sends F0 12 00, then F1 34 00, each filled up with 0xFF. The value is not sent if the first step
// fails.
int xub_CtlRegWrite(port::KsControl* control, uint16_t reg, uint16_t value) {
  if (!xub_Set(control, kXubMemoryControl, kXubNode, ControlRequest(0xF0, reg))) return 1;
  return xub_Set(control, kXubMemoryControl, kXubNode, ControlRequest(0xF1, value)) ? 0 : 1;
}

uint16_t xub_Crc16(const uint8_t* buffer, int length, int include_all) {
  if (buffer == nullptr || length <= 0) return 0;
  uint16_t crc = 0;
  for (int i = 0; i < length; ++i) {
    // Skipped bytes are not fed in at all, which differs from feeding zeros: a 33-byte buffer
    // gives the CRC of bytes 0 to 30.
    if (include_all == 0 && (i == 31 || i == 32)) continue;
    // Each byte enters at the top and is shifted out bit by bit. A single 0x01 starts as 0x0100,
    // reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
    crc ^= static_cast<uint16_t>(buffer[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace devlib
