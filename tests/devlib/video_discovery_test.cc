// Discovery of video-class devices over a scripted KS backend: which unit a filter carries and
// on which node, and where a device lands in the table across re-initialisations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/core/ks_category.h"
#include "devlib/ovvidhidcls.h"
#include "support/fake_ks.h"

namespace devlib_test {
namespace {

using namespace devlib;
using testing_support::FakeKsDevice;

const port::Guid kDev = port::kNodeTypeDevSpecific;
const port::Guid kProc = port::kNodeTypeVideoProcessing;
const port::Guid& Unit(int variant) {
  return kXuVariants[static_cast<size_t>(variant)].propertySet;
}

FakeKsDevice Camera(std::u16string path, std::vector<port::Guid> nodes,
                    std::vector<std::pair<uint32_t, port::Guid>> units) {
  FakeKsDevice device;
  device.path = std::move(path);
  device.node_types = std::move(nodes);
  device.units = std::move(units);
  return device;
}

// A bridge with the maker's unit on node 2, the emulator's topology.
FakeKsDevice Bridge(char16_t name) {
  return Camera(std::u16string(u"\\\\?\\usb#vid_1209&pid_000") + name + u"#cam",
                {kProc, kProc, kDev}, {{2, Unit(0)}});
}

class VideoDiscoveryTest : public ::testing::Test {
 protected:
  VideoDiscoveryTest() { ResetLibraryStateForTest(); }
  ~VideoDiscoveryTest() override {
    ovVidHidCls_UnInit();
    EXPECT_EQ(port::LiveKsObjects(), 0u) << "an interface was not given back";
    ResetLibraryStateForTest();
  }

  // The device paths of the table's slots 0..count-1, by the control each slot holds.
  std::vector<std::u16string> Slots() {
    std::vector<std::u16string> paths;
    for (int i = 0; i < ovVidHidCls_GetDevCount(); ++i)
      paths.push_back(
          testing_support::FakeKsPathOf(g_library.devices[static_cast<size_t>(i)].Handle));
    return paths;
  }

  testing_support::FakeKsBackend ks;
};

TEST_F(VideoDiscoveryTest, VariantsAreTriedBeforeNodes) {
  const struct {
    const char* name;
    FakeKsDevice device;
    int variant;
    int node;
    int variant0;  // FindXuNodeVariant0
  } cases[] = {
      {"only the second device-specific node answers, variant 1",
       Camera(u"a", {kDev, kDev}, {{1, Unit(1)}}), 1, 1, 0},
      {"variant 0 on node 3 wins over variant 1 on node 1",
       Camera(u"b", {kDev, kDev, kDev, kDev}, {{3, Unit(0)}, {1, Unit(1)}}), 0, 3, 0},
      {"variant 0 on a later node: not the first device-specific one",
       Camera(u"c", {kDev, kDev}, {{1, Unit(0)}}), 0, 1, 0},
      {"variant 0 on the first device-specific node",
       Camera(u"d", {kProc, kDev, kDev}, {{1, Unit(0)}}), 0, 1, 1},
      {"a unit on a node of another type does not count", Camera(u"e", {kProc}, {{0, Unit(0)}}), -1,
       -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ks.devices = {c.device};
    port::KsRef<port::KsFilter> filter;
    const std::u16string& path = *c.device.path;
    ASSERT_TRUE(port::Succeeded(BindCategoryFilter(
        port::kCategoryVideoInput, std::span(path.c_str(), path.size() + 1), filter.Out())));
    port::KsRef<port::KsControl> control;
    int node = -1;
    EXPECT_EQ(FindXuNode(filter.get(), control.Out(), &node), c.variant);
    EXPECT_EQ(node, c.node);
    EXPECT_EQ(static_cast<bool>(control), c.variant >= 0);
    g_library.xu_node_id[0] = -1;
    EXPECT_EQ(FindXuNodeVariant0(filter.get(), control.Out()), c.variant0);
    EXPECT_EQ(g_library.xu_node_id[0], c.variant0 ? c.node : -1);
  }
}

TEST_F(VideoDiscoveryTest, DevicesKeepTheirSlotsAcrossReinitialisations) {
  const FakeKsDevice d1 = Bridge(u'1'), d2 = Bridge(u'2'), d3 = Bridge(u'3'), d4 = Bridge(u'4');
  const auto path = [](const FakeKsDevice& d) { return *d.path; };
  const struct {
    const char* name;
    std::vector<FakeKsDevice> first, second;
    std::vector<FakeKsDevice> slots;
  } cases[] = {
      {"a new device takes the next slot", {d1, d2}, {d3, d2, d1}, {d1, d2, d3}},
      {"two new devices in enumeration order", {d1, d2}, {d4, d1, d3, d2}, {d1, d2, d4, d3}},
      {"fewer devices close up in slot order", {d1, d2, d3}, {d3}, {d3}},
      {"fewer devices, one of them new, which follows", {d1, d2, d3}, {d4, d2}, {d2, d4}},
      {"the same devices keep their slots, refreshed", {d1, d2}, {d2, d1}, {d1, d2}},
      {"as many devices, one swapped: the new one takes the free slot",
       {d1, d2},
       {d3, d1},
       {d1, d3}},
      {"more devices and one gone: no slot below the count stays empty",
       {d1, d2},
       {d3, d1, d4},
       {d1, d3, d4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLibraryStateForTest();
    ks.devices = c.first;
    ASSERT_EQ(ovVidHidCls_Init(), 1);
    EXPECT_EQ(ovVidHidCls_GetDevKind(), 1);
    ks.devices = c.second;
    ASSERT_EQ(ovVidHidCls_Init(), 1);
    std::vector<std::u16string> expected;
    for (const FakeKsDevice& d : c.slots)
      expected.push_back(path(d));
    EXPECT_EQ(Slots(), expected);
    ovVidHidCls_UnInit();
    EXPECT_EQ(port::LiveKsObjects(), 0u);
  }
}

TEST_F(VideoDiscoveryTest, DevicesWithoutTheUnitAreSkippedAndNoneIsNoDevice) {
  FakeKsDevice webcam = Camera(u"\\\\?\\usb#vid_046d&pid_0825#cam", {kProc, kDev}, {});
  FakeKsDevice nameless = Bridge(u'5');
  nameless.name.reset();  // not listed at all
  ks.devices = {webcam, nameless};
  EXPECT_EQ(ovVidHidCls_Init(), 0);
  EXPECT_EQ(ovVidHidCls_GetDevKind(), 0);
  EXPECT_EQ(port::LiveKsObjects(), 0u);

  ks.devices = {webcam, Bridge(u'6')};
  ASSERT_EQ(ovVidHidCls_Init(), 1);
  EXPECT_EQ(Slots(), std::vector<std::u16string>{*Bridge(u'6').path});
  EXPECT_EQ(g_library.xu_node_id[0], 2);
}

}  // namespace
}  // namespace devlib_test
