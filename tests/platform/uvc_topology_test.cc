// The VideoControl descriptor parser against real cameras' descriptors, and against the ways
// descriptors can be cut or inconsistent.
#include "platform/linux/uvc_topology.h"

#include <gtest/gtest.h>
#include <linux/usb/video.h>

#include <vector>

#include "platform/ks.h"
#include "platform/uvc_descriptor_fixtures.h"
#include "support/bytes.h"

namespace port {
namespace {

using testing_support::Bytes;

// As lsusb prints guidExtensionCode.
constexpr Guid kMicrodiaUnit4{
    0x7033f028, 0x1163, 0x2e4a, {0xba, 0x2c, 0x68, 0x90, 0xeb, 0x33, 0x40, 0x16}};
constexpr Guid kMicrodiaUnit5{
    0xc385b80f, 0xc268, 0x4745, {0x90, 0xf7, 0x8f, 0x47, 0x57, 0x9d, 0x95, 0xfc}};
constexpr Guid kOmniVisionUnit4{
    0x8a0f88dd, 0xba1c, 0x5449, {0x8a, 0x25, 0xf7, 0x87, 0x59, 0x67, 0xf0, 0xf7}};

Bytes Microdia() {
  return Bytes(std::begin(fixtures::kMicrodia641d), std::end(fixtures::kMicrodia641d));
}
Bytes OmniVision() {
  return Bytes(std::begin(fixtures::kOmniVision058a), std::end(fixtures::kOmniVision058a));
}

// Offsets in kMicrodia641d.
constexpr size_t kUnit4At = 18 + 9 + 40 + 8 + 9 + 13 + 9;
constexpr size_t kUnit5At = kUnit4At + 26;

struct Expected {
  uint8_t subtype;
  uint8_t id;
  Guid type;
  Guid extension_code;
};

void ExpectNodes(const UvcTopology& topology, const std::vector<Expected>& expected) {
  ASSERT_EQ(topology.error, "");
  ASSERT_EQ(topology.nodes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(topology.nodes[i].subtype, expected[i].subtype);
    EXPECT_EQ(topology.nodes[i].id, expected[i].id);
    EXPECT_EQ(topology.nodes[i].type, expected[i].type);
    EXPECT_EQ(topology.nodes[i].extension_code, expected[i].extension_code);
  }
}

TEST(UvcTopology, RealCamerasGiveEveryEntityInDescriptorOrderWithTheirUnitIdsAndGuids) {
  ExpectNodes(ParseUvcTopology(Microdia(), 1, 0),
              {
                  {UVC_VC_OUTPUT_TERMINAL, 2, kNodeTypeVideoStreaming, {}},
                  {UVC_VC_EXTENSION_UNIT, 4, kNodeTypeDevSpecific, kMicrodiaUnit4},
                  {UVC_VC_EXTENSION_UNIT, 5, kNodeTypeDevSpecific, kMicrodiaUnit5},
                  {UVC_VC_INPUT_TERMINAL, 1, kNodeTypeVideoCameraTerminal, {}},
                  {UVC_VC_PROCESSING_UNIT, 3, kNodeTypeVideoProcessing, {}},
              });
  ExpectNodes(ParseUvcTopology(OmniVision(), 1, 0),
              {
                  {UVC_VC_INPUT_TERMINAL, 1, kNodeTypeVideoCameraTerminal, {}},
                  {UVC_VC_OUTPUT_TERMINAL, 2, kNodeTypeVideoStreaming, {}},
                  {UVC_VC_PROCESSING_UNIT, 3, kNodeTypeVideoProcessing, {}},
                  {UVC_VC_EXTENSION_UNIT, 4, kNodeTypeDevSpecific, kOmniVisionUnit4},
              });
}

TEST(UvcTopology, ReadsOnlyTheAskedInterfaceOfTheAskedConfiguration) {
  // Two configurations in one file: the OmniVision one as 1, the Microdia one renumbered 2.
  Bytes both = OmniVision();
  Bytes second = Microdia();
  second[18 + 5] = 2;  // bConfigurationValue
  both.insert(both.end(), second.begin() + 18, second.end());

  const UvcTopology first = ParseUvcTopology(both, 1, 0);
  ASSERT_EQ(first.nodes.size(), 4u);
  EXPECT_EQ(first.nodes[3].extension_code, kOmniVisionUnit4);
  const UvcTopology other = ParseUvcTopology(both, 2, 0);
  ASSERT_EQ(other.nodes.size(), 5u);
  EXPECT_EQ(other.nodes[1].extension_code, kMicrodiaUnit4);

  // The streaming interface is no VideoControl interface, whatever its descriptors look like.
  EXPECT_NE(ParseUvcTopology(both, 1, 1).error, "");
  EXPECT_NE(ParseUvcTopology(both, 3, 0).error, "");
}

TEST(UvcTopology, RefusesMalformedDescriptorsAsAWhole) {
  const struct {
    const char* name;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"zero bLength", kUnit5At, 0x00},
      {"bLength 1", kUnit5At, 0x01},
      {"bLength past the end", kUnit5At, 0xFF},
      {"extension unit shorter than its fixed part", kUnit5At, 0x14},
      {"bNrInPins beyond the descriptor", kUnit5At + 21, 0x08},
      {"bControlSize beyond the descriptor", kUnit5At + 23, 0x04},
      {"unit ID 0", kUnit5At + 3, 0x00},
      {"two units with one ID", kUnit5At + 3, 0x04},
      {"terminal sharing a unit's ID", kUnit5At + 26 + 3, 0x05},
      {"configuration descriptor too short", 18, 0x05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Microdia();
    bytes[c.at] = c.value;
    const UvcTopology topology = ParseUvcTopology(bytes, 1, 0);
    EXPECT_NE(topology.error, "");
    EXPECT_TRUE(topology.nodes.empty());
  }
}

TEST(UvcTopology, EveryTruncationIsRefusedOrAFaithfulPrefix) {
  for (const Bytes& full : {Microdia(), OmniVision()}) {
    const std::vector<UvcNode> all = ParseUvcTopology(full, 1, 0).nodes;
    for (size_t size = 0; size < full.size(); ++size) {
      SCOPED_TRACE(size);
      // A copy of exactly that size, so that a read past it is caught by the sanitizers.
      const Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(size));
      const UvcTopology topology = ParseUvcTopology(cut, 1, 0);
      if (!topology.error.empty()) {
        EXPECT_TRUE(topology.nodes.empty());
        continue;
      }
      // Cut between descriptors: what is there is right.
      ASSERT_LE(topology.nodes.size(), all.size());
      for (size_t i = 0; i < topology.nodes.size(); ++i) {
        EXPECT_EQ(topology.nodes[i].id, all[i].id);
        EXPECT_EQ(topology.nodes[i].extension_code, all[i].extension_code);
      }
    }
  }
}

}  // namespace
}  // namespace port
