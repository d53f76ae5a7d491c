// The maker's extension unit as the device sees it: a request shorter than its own header stalls,
// whatever the transfer-length control was set to, and reaches nothing.
#include "emu/uvc_front_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/device_string.h"
#include "emu/emulated_device.h"
#include "platform/virtual_clock.h"

namespace emu {
namespace {

TEST(UvcFrontEndTest, RequestsShorterThanTheirHeaderStall) {
  port::VirtualClock clock;
  std::string error;
  const auto config = ParseDeviceString("uvc", &error);
  ASSERT_TRUE(config) << error;
  const auto device = EmulatedDevice::Create(*config, &clock, &error);
  ASSERT_NE(device, nullptr) << error;
  UvcFrontEnd& unit = *device->uvc();
  const uint8_t id = UvcFrontEnd::kBridgeUnitId;

  // Register read/write need index and Len; I2C, SPI and xdata requests three header bytes.
  const struct {
    uint8_t selector;
    size_t header;
  } requests[] = {{0x02, 2}, {0x03, 2}, {0x04, 3}, {0x05, 3},
                  {0x08, 3}, {0x09, 3}, {0x0A, 3}, {0x0B, 3}};
  for (const auto& r : requests) {
    for (size_t length = 1; length < r.header; ++length) {
      SCOPED_TRACE(testing::Message() << "selector " << int{r.selector} << " length " << length);
      const std::vector<uint8_t> short_request(length, 0x01);
      ASSERT_TRUE(unit.SetCur(id, 0x01, std::vector<uint8_t>{static_cast<uint8_t>(length)}));
      EXPECT_FALSE(unit.SetCur(id, r.selector, short_request));
    }
  }
  // The control itself still works at its proper length.
  ASSERT_TRUE(unit.SetCur(id, 0x01, std::vector<uint8_t>{2}));
  EXPECT_TRUE(unit.SetCur(id, 0x02, std::vector<uint8_t>{0x0A, 1}));
  std::vector<uint8_t> value(1);
  ASSERT_TRUE(unit.GetCur(id, 0x02, value));
  EXPECT_EQ(value[0], 0x90);  // the chip version register
}

}  // namespace
}  // namespace emu
