/*
 * Guards the library's global tables and state: lookups by index return null just outside their
 * range, and a reset puts the global record back to its starting values. The reset test first
 * gives the fields non-zero values, so one that the reset left out would be noticed.
 */
#include "devlib/base/library_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace devlib {
namespace {

using ::testing::ElementsAre;

// Windows stores the first three fields of a GUID low byte first and the last eight bytes in
// order, so 26 52 21 5A is the field 0x5A215226.
TEST(XuVariants, PropertySetBytesAreInWindowsMemoryOrder) {
  // The KSP_NODE of a request to the ORVEX unit starts with these 16 bytes.
  EXPECT_THAT(kXuVariants[0].propertySet.Bytes(),
              ElementsAre(0x26, 0x52, 0x21, 0x5A, 0x89, 0x32, 0x56, 0x41, 0x89, 0x4A, 0x5C, 0x55,
                          0x7C, 0xDF, 0x96, 0x64));
  for (int variant = 0; variant < kXuVariantCount; ++variant) {
    ASSERT_NE(FindXuVariant(variant), nullptr);
    EXPECT_EQ(FindXuVariant(variant)->nodeIdSlot, variant);
  }
  EXPECT_EQ(FindXuVariant(-1), nullptr);
  EXPECT_EQ(FindXuVariant(kXuVariantCount), nullptr);
}

TEST(LibraryState, SlotIndexesOutsideTheTableHaveNoSlot) {
  EXPECT_EQ(DeviceSlot(-1), nullptr);
  EXPECT_EQ(DeviceSlot(kMaxDevices), nullptr);
  EXPECT_EQ(DeviceSlot(0), &g_library.devices[0]);
  EXPECT_EQ(DeviceSlot(kMaxDevices - 1), &g_library.devices[kMaxDevices - 1]);
}

TEST(LibraryState, ResetReturnsToTheProgramStartState) {
  int handle = 0;
  g_library.device_kind = DeviceKind::HidClass;
  g_library.device_count = 2;
  // Slot 23 lies beyond device_count, so the reset must clear the whole table and not just the
  // counted slots.
  g_library.devices[23] = {
      .DevicePath = {u'\\', u'?'}, .Handle = &handle, .XuVariant = 2, .ChipGen = 6};
  SetCurrentDevice(1);
  g_library.xu_node_id = {3, 4, 5};
  g_library.remembered_video_count = 7;
  g_library.i2c_addr_modes[3] = {0xA0, 0x24};

  ResetLibraryStateForTest();

  EXPECT_EQ(g_library.device_kind, DeviceKind::None);
  EXPECT_EQ(g_library.device_count, 0);
  EXPECT_EQ(g_library.devices[23].DevicePath[0], u'\0');
  EXPECT_EQ(g_library.devices[23].Handle, nullptr);
  EXPECT_EQ(g_library.devices[23].XuVariant, 0);
  EXPECT_EQ(g_library.devices[23].ChipGen, 0);
  EXPECT_EQ(CurrentDeviceIndex(), 0);
  EXPECT_THAT(g_library.xu_node_id, ElementsAre(0, 0, 0));
  EXPECT_EQ(g_library.remembered_video_count, 0);
  EXPECT_EQ(g_library.i2c_addr_modes[3].address, 0);
  EXPECT_EQ(g_library.i2c_addr_modes[3].mode, 0);
}

}  // namespace
}  // namespace devlib
