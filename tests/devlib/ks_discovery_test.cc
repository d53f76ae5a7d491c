// Discovery of the property-set kinds over a scripted KS backend: which devices answer the
// register probe, the order in which the kinds are tried, and the BDA second pass over capture
// devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/transport/bdaks.h"
#include "devlib/transport/vendks.h"
#include "hid_fixture.h"
#include "support/fake_ks.h"

namespace devlib_test {
namespace {

using namespace devlib;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing_support::FakeKsDevice;

// A filter whose driver answers the given property sets (none: a plain webcam).
FakeKsDevice Filter(std::u16string path, std::vector<port::Guid> sets) {
  // The path and sets decide everything discovery can see: the same two node types are given to
  // every device, so only the property answers tell a webcam from a match.
  FakeKsDevice device;
  device.path = std::move(path);
  device.node_types = {port::kNodeTypeVideoProcessing, port::kNodeTypeDevSpecific};
  // sets is copied into the lambda, since the device is passed around and probed after this
  // function has ended.
  device.answer = [sets](const port::KsPropertyHeader& header, std::span<uint8_t>) {
    for (const port::Guid& set : sets)
      if (set == header.set && !header.node) return port::kSOk;
    // Reached for a listed set too when the request addresses a node, so a probe only succeeds if
    // it asks the filter itself.
    return port::kErrSetNotFound;
  };
  return device;
}

const port::Guid kVendor = kVendorVideoPropertySet;
const port::Guid kBda = kBdaPropertySet;

// Starts and ends each test with a fresh library state and checks that every KS interface was
// released.
class KsDiscoveryTest : public ::testing::Test {
 protected:
  KsDiscoveryTest() {
    ResetLibraryStateForTest();
    previous_ = InstallLogSink(&log);
  }
  ~KsDiscoveryTest() override {
    // Closing comes first, while the fake backend and the log still exist; the interface count
    // below means something only after it.
    ovVidHidCls_UnInit();
    InstallLogSink(previous_);
    EXPECT_EQ(port::LiveKsObjects(), 0u) << "an interface was not given back";
    ResetLibraryStateForTest();
  }

  // The kind and the device paths of the table's slots 0..count-1; every slot above is empty.
  std::pair<int, std::vector<std::u16string>> Found() {
    std::vector<std::u16string> paths;
    const int count = ovVidHidCls_GetDevCount();
    // Runs over the whole table and not just the count, so that an interface left in a higher slot
    // is noticed.
    for (int i = 0; i < kMaxDevices; ++i) {
      void* handle = g_library.devices[static_cast<size_t>(i)].Handle;
      if (i < count) {
        paths.push_back(testing_support::FakeKsPathOf(handle));
      } else {
        EXPECT_EQ(handle, nullptr) << "slot " << i << " holds an interface beyond the count";
      }
    }
    return {ovVidHidCls_GetDevKind(), paths};
  }

  testing_support::FakeKsBackend ks;
  RecordingLog log;
  LogSink* previous_ = nullptr;
};

TEST_F(KsDiscoveryTest, TheFirstKindWithAnAnsweringDeviceFillsTheTable) {
  const FakeKsDevice webcam = Filter(u"\\\\?\\usb#vid_046d&pid_0825#cam", {});
  const FakeKsDevice vendor1 = Filter(u"\\\\?\\usb#vid_1209&pid_0001#v1", {kVendor});
  const FakeKsDevice vendor2 = Filter(u"\\\\?\\usb#vid_1209&pid_0002#v2", {kVendor});
  // Answers both sets, so the kind it is found as shows which one was tried first.
  const FakeKsDevice both = Filter(u"\\\\?\\usb#vid_1209&pid_0003#vb", {kVendor, kBda});
  const FakeKsDevice capture_bda = Filter(u"\\\\?\\usb#vid_1209&pid_0004#cb", {kBda});
  const FakeKsDevice receiver = Filter(u"\\\\?\\usb#vid_1209&pid_0005#rx", {kBda});
  const FakeKsDevice dead_receiver = Filter(u"\\\\?\\usb#vid_1209&pid_0006#dx", {});
  // Kind 3 is vendor video, 4 is BDA and 0 means nothing was found; slots lists the expected
  // devices in table order.
  const struct {
    const char* name;
    std::vector<FakeKsDevice> captures, receivers;
    int kind;
    std::vector<FakeKsDevice> slots;
  } cases[] = {
      {"vendor devices in enumeration order, the webcam skipped",
       {vendor1, webcam, vendor2},
       {},
       3,
       {vendor1, vendor2}},
      {"vendor video is tried before BDA", {both}, {receiver}, 3, {both}},
      {"a BDA receiver; the capture devices are not probed for BDA",
       {capture_bda},
       {receiver},
       4,
       {receiver}},
      {"a receiver that fails the probe is dropped and the capture devices are tried",
       {webcam, capture_bda},
       {dead_receiver},
       4,
       {capture_bda}},
      {"nothing answers", {webcam}, {dead_receiver}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ks.devices = c.captures;
    ks.receivers = c.receivers;
    // Initialisation reports 1 for any kind found, so the kind itself is checked through Found.
    EXPECT_EQ(ovVidHidCls_Init(), c.kind != 0 ? 1 : 0);
    std::vector<std::u16string> paths;
    for (const FakeKsDevice& d : c.slots)
      paths.push_back(*d.path);
    // Comparing whole path lists also fixes the slots: when the dead receiver is dropped,
    // capture_bda has to be in slot 0, with no gap before it.
    EXPECT_EQ(Found(), std::make_pair(c.kind, paths));
    // Closed here and not only in the fixture, so that a leaked interface is reported under the
    // row that caused it.
    ovVidHidCls_UnInit();
    EXPECT_EQ(port::LiveKsObjects(), 0u);
  }
}

TEST_F(KsDiscoveryTest, DevicesCarryTheirIdsAndLogWhichPassFoundThem) {
  // Placed among the capture devices with no receiver present, so only the second BDA pass can
  // find it.
  ks.devices = {Filter(u"\\\\?\\usb#vid_0c4d&pid_3420#cb", {kBda})};
  ASSERT_EQ(ovVidHidCls_Init_Ex(4), 1);
  int vid = 0, pid = 0;
  EXPECT_EQ(ovVidHidCls_Dev_GetVidPid(0, &vid, &pid), S_OK);
  EXPECT_EQ(vid, 0x0C4D);
  EXPECT_EQ(pid, 0x3420);
  EXPECT_THAT(log.Lines(), Contains(HasSubstr("Found BDA Device Num:0 DeviceHandle:0x")));

  // The ids are those of the device found now, not of an earlier one in the same slot.
  ks.devices = {Filter(u"\\\\?\\usb#vid_1209&pid_0001#v1", {kVendor})};
  // Without this the lines of the BDA discovery would still be there for the check below.
  log.Clear();
  // There is no close in between: the second initialisation has to replace slot 0 by itself, ids
  // included, so 0C4D and 3420 must give way to 1209 and 0001.
  ASSERT_EQ(ovVidHidCls_Init_Ex(3), 1);
  EXPECT_EQ(ovVidHidCls_Dev_GetVidPid(0, &vid, &pid), S_OK);
  EXPECT_EQ(vid, 0x1209);
  EXPECT_EQ(pid, 0x0001);
  EXPECT_THAT(log.Lines(), Contains(HasSubstr("Found SYS Device")));
}

}  // namespace
}  // namespace devlib_test
