// The library's requests to the maker's extension unit as the wire trace shows them against the
// emulated UVC bridge: every control request in order, with what the unit answered, through each
// fallback the unit's register forms leave open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "devlib/transport/vidxu.h"
#include "support/fake_ks.h"
#include "wire_cases.h"

namespace devlib_test {
namespace {

using namespace devlib;

constexpr const char* kStall = "hr=0x8007001f";

Bytes Block(Bytes bytes) {
  bytes.resize(32, 0x00);
  return bytes;
}

// The unit's requests; the emulated unit sits on node 2.
std::string Set(uint8_t selector, const Bytes& data, const char* outcome = "ok") {
  char head[48];
  std::snprintf(head, sizeof head, "0 xu 5a215226 set %02x node=2", selector);
  return head + Hex(data) + " " + outcome;
}
std::string Get(uint8_t selector, const Bytes& reply) {
  char head[48];
  std::snprintf(head, sizeof head, "0 xu 5a215226 get %02x node=2 ->", selector);
  return head + Hex(reply) + " ok";
}
std::string XferLen(uint8_t value) {
  return Set(0x01, {value});
}

// The bus-error check after a legacy I2C transfer: register 0x0005 by the extended control.
Lines BusCheck(uint8_t status) {
  return {Set(0x1A, Block({0x05, 0x00, 0x01})), Get(0x1A, Block({status}))};
}

class VidxuWireTest : public WireCaseTest {};

TEST_F(VidxuWireTest, EachRequestIsItsExactControlSequence) {
  const Bytes piece = Counting(0x40, 32);
  const auto read_3fe0 = [] {
    uint32_t value = 0;
    const HResult result = ovVidHidCls_RegRead(0x3FE0, 2, &value);
    char text[16];
    std::snprintf(text, sizeof text, " 0x%x", static_cast<unsigned>(value));
    return Status(result) + text;
  };
  const auto register_3fe0 = [](emu::Chip& chip) { chip.registers().Write(0x3FE0, 2, 0x1234); };
  const std::vector<WireCase> cases = {
      {.name = "register read, extended XDATA",
       .device = "uvc",
       .setup = register_3fe0,
       .run = read_3fe0,
       .outcome = "S_OK 0x1234",
       .trace = {Set(0x1A, Block({0xE0, 0x3F, 0x02})), Get(0x1A, Block({0x34, 0x12}))}},
      {.name = "register read, XDATA after a refused extended control",
       .device = "uvc,xu-forms=xdata,reg",
       .setup = register_3fe0,
       .run = read_3fe0,
       .outcome = "S_OK 0x1234",
       .trace = {Set(0x1A, Block({0xE0, 0x3F, 0x02}), kStall), XferLen(3),
                 Set(0x0A, {0xE0, 0x3F, 0x02}), Get(0x0A, {0x34, 0x12}), XferLen(1)}},
      {.name = "register write, the register control after both XDATA forms refused",
       .device = "uvc,xu-forms=reg",
       .run =
           [] {
             uint32_t value = 0x5A;
             return Status(ovVidHidCls_RegWrite(0x0012, 1, &value));
           },
       .outcome = "S_OK",
       .trace = {Set(0x1B, Block({0x12, 0x00, 0x01, 0x5A}), kStall), XferLen(4),
                 Set(0x0B, {0x12, 0x00, 0x01, 0x5A}, kStall), XferLen(1), XferLen(3),
                 Set(0x03, {0x12, 0x01, 0x5A}), XferLen(1)}},
      {.name = "SPI read: the command step, then the read step",
       .device = "uvc,boot=flash",
       .setup =
           [](emu::Chip& chip) {
             const Bytes data = Counting(0x80, 16);
             std::copy(data.begin(), data.end(), chip.flash().memory().begin() + 0x1000);
           },
       .run =
           [] {
             uint8_t cmd[4] = {0x03, 0x00, 0x10, 0x00};
             uint8_t out[16] = {};
             const HResult result = ovVidHidCls_SPI_CmdRead(0, 1, 4, cmd, 16, out);
             return Status(result) + Hex(out);
           },
       .outcome = "S_OK" + Hex(Counting(0x80, 16)),
       .trace = {XferLen(7), Set(0x09, {0x00, 0x04, 0x00, 0x03, 0x00, 0x10, 0x00}), XferLen(1),
                 XferLen(3), Set(0x08, {0x00, 0x10, 0x01}), Get(0x08, Counting(0x80, 16)),
                 XferLen(1)}},
      {.name = "EEPROM piece of 32 bytes: too long for the extended control, the legacy one",
       .device = "uvc,gen=5",
       .run =
           [piece] {
             uint8_t sub[2] = {0x01, 0x00};
             Bytes data = piece;
             return Status(ovVidHidCls_I2C_Write(0xA0, 2, sub, 32, data.data()));
           },
       .outcome = "S_OK",
       .trace = Lines{XferLen(37), Set(0x05, Concat({{0xA0, 0x22, 0x01, 0x01, 0x00}, piece})),
                      XferLen(1), BusCheck(0x00)[0], BusCheck(0x00)[1]}},
      {.name = "EEPROM read of 8 bytes: the extended control, count byte first",
       .device = "uvc,gen=5",
       .setup = EepromHolds(0x0100, Counting(0xC0, 8)),
       .run =
           [] {
             uint8_t sub[2] = {0x01, 0x00};
             uint8_t out[8] = {};
             const HResult result = ovVidHidCls_I2C_Read(0xA0, 2, sub, 8, out);
             return Status(result) + Hex(out);
           },
       .outcome = "S_OK" + Hex(Counting(0xC0, 8)),
       .trace = {Set(0x14, Block({0x00, 0xA0, 0x00, 0x02, 0x01, 0x00, 0x08})),
                 Get(0x14, Block(Concat({{0x08}, Counting(0xC0, 8)})))}},
      {.name = "EEPROM read on a legacy unit: sub-address written alone, then the read",
       .device = "uvc,gen=5,legacy",
       .setup = EepromHolds(0x0100, Counting(0xC0, 4)),
       .run =
           [] {
             uint8_t sub[2] = {0x01, 0x00};
             uint8_t out[4] = {};
             const HResult result = ovVidHidCls_I2C_Read(0xA0, 2, sub, 4, out);
             return Status(result) + Hex(out);
           },
       .outcome = "S_OK" + Hex(Counting(0xC0, 4)),
       .trace = {Set(0x14, Block({0x00, 0xA0, 0x00, 0x02, 0x01, 0x00, 0x04}), kStall),
                 Set(0x15, Block({0x00, 0xA0, 0x00, 0x02, 0x01, 0x00, 0x00}), kStall), XferLen(5),
                 Set(0x05, {0xA0, 0x02, 0x00, 0x01, 0x00}), XferLen(1),
                 Set(0x1A, Block({0x05, 0x00, 0x01}), kStall), XferLen(3),
                 Set(0x0A, {0x05, 0x00, 0x01}), Get(0x0A, {0x00}), XferLen(1), XferLen(3),
                 Set(0x04, {0xA0, 0x04, 0x01}), Get(0x04, Counting(0xC0, 4)), XferLen(1),
                 Set(0x1A, Block({0x05, 0x00, 0x01}), kStall), XferLen(3),
                 Set(0x0A, {0x05, 0x00, 0x01}), Get(0x0A, {0x00}), XferLen(1)}},
      {.name = "custom command read: reply byte 0 is not passed back",
       .device = "uvc",
       .run =
           [] {
             CustomCmdBuffer command;
             command.Code = 0x42;
             const Bytes operands = Counting(0x01, 32);
             std::copy(operands.begin(), operands.end(), command.Operands);
             const HResult result = ovVidHidCls_Custom_CMD_Read(0, &command);
             return Status(result) + Hex(command.Operands);
           },
       // The emulated unit answers with the block it was sent.
       .outcome = "S_OK" + Hex(Concat({Counting(0x02, 31), {0x00}})),
       .trace = {Set(0x1D, Counting(0x01, 32)), Get(0x1D, Counting(0x01, 32))}},
  };
  Check(cases);
}

// What the device's count byte does to an extended read: a scripted unit on node 0.
TEST(VidxuExtendedRead, TheCountByteDecidesHowMuchIsCopiedAndWhetherItWorked) {
  const struct {
    uint8_t count;
    uint8_t data_len;
    int result;
    size_t copied;
  } cases[] = {
      {2, 2, 1, 2},
      {40, 31, 1, 31},  // never more than the control carries
      {0, 4, 0, 0},     // nothing acknowledged: no read, however the get went
      {3, 4, 0, 3},     // fewer bytes than asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.count});
    ResetLibraryStateForTest();
    testing_support::FakeKsDevice device;
    device.answer = [c](const port::KsPropertyHeader& header, std::span<uint8_t> data) {
      if ((header.flags & port::kKsPropertyGet) != 0) {
        data[0] = c.count;
        for (size_t i = 1; i < data.size(); ++i)
          data[i] = static_cast<uint8_t>(0xA0 + i);
      }
      return port::kSOk;
    };
    port::KsRef<port::KsControl> control;
    *control.Out() = new testing_support::FakeKsControl(device);
    I2cRequest request;
    request.DevAddr = 0xA0;
    request.DataLen = c.data_len;
    EXPECT_EQ(vidxu_I2cRead(control.get(), &request), c.result);
    for (size_t i = 0; i < 32; ++i)
      EXPECT_EQ(request.Data[i], i < c.copied ? 0xA1 + i : 0) << i;
  }
}

}  // namespace
}  // namespace devlib_test
