#include "devlib/transport/hiddev.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

#include "hid_fixture.h"

namespace devlib_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Bytes;
using testing_support::FeatureReportDescriptor;

using namespace devlib;

using HidSearchTest = HidLibraryTest;

TEST_F(HidSearchTest, RetainsOnlyInterfacesThatLookLikeABridge) {
  struct Case {
    const char* name;
    Bytes descriptor;
    bool retained;
  };
  const Case cases[] = {
      {"87, 93, 97", FeatureReportDescriptor({{0x87, 4}, {0x93, 40}, {0x97, 40}}), true},
      {"87, 93", FeatureReportDescriptor({{0x87, 4}, {0x93, 40}}), true},
      {"93 only", FeatureReportDescriptor({{0x93, 40}}), false},
      {"87, 97 without 93", FeatureReportDescriptor({{0x87, 4}, {0x97, 40}}), false},
      {"87, 93 and two more items",
       FeatureReportDescriptor({{0x87, 4}, {0x93, 40}, {0x97, 40}, {0x98, 8}}), false},
      {"not a descriptor", {0x05}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeHidBackend backend;
    backend.AddDevice({.path = "dev", .report_descriptor = c.descriptor});
    std::array<HidDeviceRecord, kMaxHidDevices> records;
    EXPECT_EQ(hiddev_FindDevices(records), c.retained);
    EXPECT_EQ(records[0].Handle != nullptr, c.retained);
    EXPECT_EQ(backend.LiveHandles(), c.retained ? 1 : 0);  // the others are closed at once
    // The search asks nothing but the descriptor: a query-only handle.
    ASSERT_EQ(backend.Opens().size(), 1u);
    EXPECT_FALSE(backend.Opens()[0].flags.read || backend.Opens()[0].flags.write);
    hiddev_CloseArray(records);
    EXPECT_EQ(backend.LiveHandles(), 0);
  }
}

TEST_F(HidSearchTest, ValueRangesCountOneItemPerUsage) {
  // One feature value item for the usage range 1..3 with report ID 0x87, one 0x93 item, and an
  // input button range: four feature data items, so this is no bridge.
  const Bytes descriptor = {
      0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // vendor page, application collection
      0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  // 0..255, 8 bits
      0x85, 0x87, 0x19, 0x01, 0x29, 0x03, 0x95, 0x03, 0xB1, 0x02,  // 0x87: usages 1..3
      0x85, 0x93, 0x09, 0x04, 0x95, 0x28, 0xB1, 0x02,              // 0x93: usage 4
      0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x08,              // buttons 1..8
      0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //
      0xC0,
  };
  hid.AddDevice({.path = "ranges", .report_descriptor = descriptor});
  HidDeviceRecord record;
  ASSERT_TRUE(hiddev_Open("ranges", false, false, false, false, record));

  EXPECT_EQ(record.Feature.DataItemCount, 4u);
  ASSERT_EQ(record.Feature.DataItems.size(), 4u);
  const HidDataItem& third = record.Feature.DataItems[2];
  EXPECT_EQ(third.IsButtonData, 0);
  EXPECT_EQ(third.ReportID, 0x87u);
  EXPECT_EQ(third.Status, kHidpStatusSuccess);
  EXPECT_EQ(std::get<HidValueView>(third.View).Usage, 3);
  EXPECT_EQ(record.Feature.ReportBuffer.size(), 41u);  // the longest feature report, ID included

  ASSERT_EQ(record.Input.DataItemCount, 1u);
  const HidDataItem& buttons = record.Input.DataItems[0];
  EXPECT_EQ(buttons.IsButtonData, 1);
  EXPECT_EQ(buttons.UsagePage, 0x09);
  const auto& range = std::get<HidButtonView>(buttons.View);
  EXPECT_EQ(range.UsageMin, 1u);
  EXPECT_EQ(range.UsageMax, 8u);
  EXPECT_EQ(range.MaxUsageLength, 8u);

  std::array<HidDeviceRecord, kMaxHidDevices> records;
  EXPECT_FALSE(hiddev_FindDevices(records));

  hiddev_Close(record);
  hiddev_Close(record);  // nothing left to release
  EXPECT_FALSE(record.DevicePath.has_value());
  EXPECT_EQ(hid.LiveHandles(), 0);
}

TEST_F(HidSearchTest, OpenAllKeepsTheFirst24BridgesInEnumerationOrder) {
  hid.AddDevice({.path = "keyboard", .report_descriptor = FeatureReportDescriptor({{0x01, 8}})});
  hid.AddBridges(25);
  hid.AddDevice({.path = "read-only", .refuse_read_write = true});

  HidHandleSet set;
  EXPECT_EQ(hiddev_OpenAll(&set), 24);
  EXPECT_EQ(set.Count, 24u);
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(std::string(set.DevicePath[i].data()), "bridge-" + std::to_string(i));
    EXPECT_NE(set.Handle[i], nullptr);
    EXPECT_EQ(set.Event[i], nullptr);
  }
  // Only the 24 read-write handles stay open; "bridge-24" was seen and closed again.
  EXPECT_EQ(hid.LiveHandles(), 24);
  int read_write_opens = 0;
  for (const auto& open : hid.Opens())
    read_write_opens += open.flags.read && open.flags.write && open.ok;
  EXPECT_EQ(read_write_opens, 24);

  hiddev_CloseAll(&set);
  EXPECT_EQ(set.Count, 0u);
  EXPECT_EQ(set.Handle[0], nullptr);
  EXPECT_EQ(hid.LiveHandles(), 0);
}

TEST_F(HidSearchTest, ABridgeThatRefusesReadWriteTakesNoSlotAndLongPathsAreCut) {
  const std::string long_path(300, 'p');
  hid.AddDevice({.path = "query-only", .refuse_read_write = true});
  hid.AddDevice({.path = long_path});

  HidHandleSet set;
  EXPECT_EQ(hiddev_OpenAll(&set), 1);
  EXPECT_EQ(std::string(set.DevicePath[0].data()), long_path.substr(0, 259));
  hiddev_CloseAll(&set);
}

TEST_F(HidSearchTest, CloseAllLeavesAnImpossibleSetAlone) {
  hid.AddBridges(1);
  HidHandleSet set;
  ASSERT_EQ(hiddev_OpenAll(&set), 1);
  set.Count = 25;
  hiddev_CloseAll(&set);
  EXPECT_EQ(set.Count, 25u);
  EXPECT_EQ(hid.LiveHandles(), 1);
  hiddev_CloseAll(nullptr);

  set.Count = 1;
  hiddev_CloseAll(&set);
  EXPECT_EQ(hid.LiveHandles(), 0);
}

TEST_F(HidSearchTest, DiscoveryWithoutABridgeLeavesTheKindAlone) {
  hid.AddDevice({.path = "keyboard", .report_descriptor = FeatureReportDescriptor({{0x01, 8}})});
  g_library.device_kind = DeviceKind::BdaVendor;
  g_library.device_count = 3;

  EXPECT_EQ(hiddev_Discover(), 0);
  EXPECT_EQ(g_library.device_kind, DeviceKind::BdaVendor);
  EXPECT_EQ(g_library.device_count, 0);
  EXPECT_THAT(log.Lines(), ElementsAre("No found HID Device."));
  g_library.device_kind = DeviceKind::None;
}

TEST_F(HidSearchTest, DiscoveryFillsTheDeviceTable) {
  hid.AddBridges(2);
  EXPECT_EQ(hiddev_Discover(), 1);
  EXPECT_EQ(g_library.device_kind, DeviceKind::HidClass);
  EXPECT_EQ(g_library.device_count, 2);
  EXPECT_EQ(g_library.devices[1].Handle, g_hid_handle_set.Handle[1]);
  EXPECT_NE(g_library.devices[1].Handle, nullptr);
}

class HidTransferTest : public HidLibraryTest {
 protected:
  HidTransferTest() {
    hid.AddBridges(1);
    handle = hiddev_OpenFirst();
  }
  ~HidTransferTest() override { hiddev_CloseHandle(handle); }

  void* handle = nullptr;
};

TEST_F(HidTransferTest, AReportCarriesItsIdAndNDataBytes) {
  ASSERT_NE(handle, nullptr);
  const uint8_t command[] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(hiddev_SetFeature(handle, 0x87, command), 1);

  Bytes reply(41);
  for (size_t i = 0; i < reply.size(); ++i)
    reply[i] = static_cast<uint8_t>(0xA0 + i);
  hid.QueueReply(reply);
  std::array<uint8_t, 40> data{};
  EXPECT_EQ(hiddev_GetFeature(handle, 0x93, data), 1);
  // Byte 0 is where the report ID was placed: the destination starts there.
  EXPECT_EQ(data[0], 0xA0);
  EXPECT_EQ(data[39], 0xA0 + 39);

  const auto transfers = hid.Transfers();
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_THAT(transfers[0].sent, ElementsAre(0x87, 0x01, 0x02, 0x03, 0x04));
  EXPECT_EQ(transfers[1].sent.size(), 41u);
  EXPECT_EQ(transfers[1].sent[0], 0x93);
}

TEST_F(HidTransferTest, FailedOrOversizedTransfersLeaveTheDestinationAlone) {
  std::array<uint8_t, 40> data;
  data.fill(0x5A);
  EXPECT_EQ(hiddev_GetFeature(handle, 0x93, data), 0);  // nothing scripted: refused
  EXPECT_EQ(data[0], 0x5A);

  std::array<uint8_t, 65> too_long{};
  hid.ClearTransfers();
  EXPECT_EQ(hiddev_SetFeature(handle, 0x93, too_long), 0);
  EXPECT_EQ(hiddev_GetFeature(handle, 0x93, too_long), 0);
  EXPECT_EQ(hiddev_GetFeature(nullptr, 0x93, data), 0);
  EXPECT_THAT(hid.Transfers(), IsEmpty());

  std::array<uint8_t, 64> longest{};
  EXPECT_EQ(hiddev_SetFeature(handle, 0x93, longest), 1);
  EXPECT_EQ(hid.Transfers().back().sent.size(), 65u);

  hid.RemoveDevice("bridge-0");
  EXPECT_EQ(hiddev_SetFeature(handle, 0x93, longest), 0);
  EXPECT_EQ(hiddev_GetInputReport(handle, 0x01, data), 0);
}

TEST_F(HidTransferTest, AttributesAreZeroedUnlessTheDeviceAnswers) {
  HiddAttributes attributes{.Size = 7, .VendorID = 7};
  EXPECT_TRUE(hiddev_GetAttributes(handle, &attributes));
  EXPECT_EQ(attributes.Size, 12u);
  EXPECT_EQ(attributes.VendorID, 0x1209);
  EXPECT_EQ(attributes.ProductID, 0x2002);

  hid.RemoveDevice("bridge-0");
  EXPECT_FALSE(hiddev_GetAttributes(handle, &attributes));
  EXPECT_EQ(attributes.VendorID, 0);
  EXPECT_EQ(attributes.Size, 0u);
}

TEST_F(HidSearchTest, OverlappedReadWaitsBoundedAndCancels) {
  hid.AddBridges(1);
  HidHandleSet set;
  ASSERT_EQ(hiddev_OpenAllOverlapped(&set), 1);
  ASSERT_NE(set.Event[0], nullptr);
  EXPECT_TRUE(hid.Opens().back().flags.overlapped);

  hid.QueueInputReport({0x01, 0x42});
  std::array<uint8_t, 8> buffer{};
  EXPECT_TRUE(hiddev_ReadOverlapped(set.Handle[0], set.Event[0], buffer));
  EXPECT_EQ(buffer[1], 0x42);

  // Nothing arrives: the read gives up after its bound and is cancelled before returning.
  EXPECT_FALSE(hiddev_ReadOverlapped(set.Handle[0], set.Event[0], buffer));
  EXPECT_EQ(hid.CancelledReads(), 1);
  hiddev_CloseAll(&set);
  EXPECT_EQ(set.Event[0], nullptr);
}

}  // namespace
}  // namespace devlib_test
