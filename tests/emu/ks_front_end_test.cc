// The vendor-video and BDA property-set front ends refuse what their drivers would refuse, and
// leave the chip untouched when they do.
#include "emu/ks_front_end.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/device_string.h"
#include "emu/emulated_device.h"
#include "platform/virtual_clock.h"
#include "support/bytes.h"

namespace emu {
namespace {

using testing_support::Bytes;

Bytes Le32s(std::initializer_list<uint32_t> words, size_t size) {
  Bytes body(size, 0);
  size_t at = 0;
  for (const uint32_t word : words) {
    PutBodyWord(body, at, word);
    at += 4;
  }
  return body;
}

// A block body: target, sent, read, then the payload bytes.
Bytes Block(uint32_t target, uint32_t sent, uint32_t read, Bytes payload = {}) {
  Bytes body = Le32s({target, sent, read}, kBlockBodyBytes);
  std::copy(payload.begin(), payload.end(), body.begin() + kBlockPayloadAt);
  return body;
}

struct Request {
  bool get;
  uint32_t id;
  Bytes body;
};

TEST(KsFrontEnd, RefusedRequestsChangeNothing) {
  const struct {
    const char* name;
    const char* device;
    std::vector<Request> before;  // accepted first
    Request refused;
    KsStatus status;
  } cases[] = {
      {"register data without a selection",
       "vendor",
       {},
       {true, 0x1006, Bytes(8)},
       KsStatus::kRefused},
      {"the selection lasts for one data exchange",
       "vendor",
       {{false, 0x1005, Le32s({0x8001}, 8)}, {false, 0x1006, Le32s({0x7F}, 8)}},
       {false, 0x1006, Le32s({0x00}, 8)},
       KsStatus::kRefused},
      {"width code 3", "vendor", {}, {false, 0x1005, Le32s({0x8003}, 8)}, KsStatus::kRefused},
      {"an I2C result nobody asked for",
       "vendor",
       {},
       {true, 0x102A, Block(0, 0, 0)},
       KsStatus::kRefused},
      {"a sent count beyond the payload",
       "vendor",
       {},
       {false, 0x102A, Block(0xA0, 69, 0)},
       KsStatus::kRefused},
      {"a block shorter than 80 bytes",
       "vendor",
       {},
       {false, 0x102A, Bytes(12)},
       KsStatus::kRefused},
      {"the BDA block property",
       "vendor",
       {},
       {true, 0x1036, Block(0xFF, 1, 1, {0x0A})},
       KsStatus::kUnknownProperty},
      {"the register pair below version 0xA0",
       "bda",
       {},
       {false, 0x1005, Le32s({0x012301}, 8)},
       KsStatus::kUnknownProperty},
      {"an 8-bit register write of 5 bytes",
       "bda",
       {},
       {false, 0x1036, Block(0xFF, 6, 0, {0x80, 1, 2, 3, 4, 5})},
       KsStatus::kRefused},
      {"an 8-bit register read of 0 bytes",
       "bda",
       {},
       {true, 0x1036, Block(0xFF, 1, 0, {0x80})},
       KsStatus::kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto config = ParseDeviceString(c.device, &error);
    ASSERT_TRUE(config) << error;
    port::VirtualClock clock;
    const auto device = EmulatedDevice::Create(*config, &clock, &error);
    ASSERT_NE(device, nullptr) << error;
    KsPropertyFrontEnd& front_end = *device->ks_property();
    for (Request r : c.before) {
      const KsStatus status = r.get ? front_end.Get(r.id, r.body) : front_end.Set(r.id, r.body);
      ASSERT_EQ(status, KsStatus::kOk);
    }
    const uint32_t gpio = device->chip().RegRead(0x80, 1);
    const uint64_t transfers = device->TransferCount();
    Request r = c.refused;
    const Bytes sent = r.body;
    EXPECT_EQ(r.get ? front_end.Get(r.id, r.body) : front_end.Set(r.id, r.body), c.status);
    EXPECT_EQ(r.body, sent) << "a refused get answered";
    EXPECT_EQ(device->chip().RegRead(0x80, 1), gpio);
    // Properties the driver does not know never reach the device.
    EXPECT_EQ(device->TransferCount() - transfers,
              c.status == KsStatus::kUnknownProperty ? 0u : 1u);
  }
}

}  // namespace
}  // namespace emu
