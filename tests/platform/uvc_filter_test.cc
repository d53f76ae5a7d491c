// The UVC backend's translation of KS requests into UVCIOC_CTRL_QUERY, checked at the syscall
// seam: which unit, selector, query code and size reach the kernel, what the data pointer holds,
// and what comes back; and the filter that reads a function's descriptors and opens its node.
#include "platform/linux/uvc_filter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_access.h"
#include "platform/linux/uvc_control.h"
#include "platform/linux/uvc_enumerate.h"
#include "platform/uvc_descriptor_fixtures.h"
#include "support/bytes.h"

namespace port {
namespace {

using testing_support::Bytes;

constexpr int kDescriptorsFd = 3;
constexpr int kVideoFd = 7;
constexpr char kDescriptorsPath[] = "/sys/bus/usb/devices/1-2/descriptors";
constexpr char kVideoNode[] = "/dev/video0";

// The Microdia camera's two extension units, as lsusb prints their GUIDs.
constexpr Guid kUnit4{0x7033f028, 0x1163, 0x2e4a, {0xba, 0x2c, 0x68, 0x90, 0xeb, 0x33, 0x40, 0x16}};
constexpr Guid kUnit5{0xc385b80f, 0xc268, 0x4745, {0x90, 0xf7, 0x8f, 0x47, 0x57, 0x9d, 0x95, 0xfc}};
constexpr Guid kVendorSet{
    0x85548EFB, 0x86C8, 0x4E57, {0xB2, 0xFA, 0x80, 0x2B, 0x1B, 0x86, 0xC2, 0xAA}};

// A sysfs descriptors file and a V4L2 node of a UVC function as the kernel presents them.
class FakeUvc final : public DeviceSyscalls {
 public:
  struct Query {
    uint8_t unit, selector, query;
    uint16_t size;
    Bytes data;  // what the data pointer held when the call was made
  };

  Bytes descriptors{std::begin(fixtures::kMicrodia641d), std::end(fixtures::kMicrodia641d)};
  int descriptors_errno = 0;
  int open_errno = 0;
  int query_errno = 0;
  Bytes reply;  // what GET_CUR and GET_LEN copy out

  std::vector<std::string> opened;
  std::vector<int> open_flags;
  std::vector<Query> queries;
  std::vector<int> closed;

  int Open(const char* path, int flags) override {
    opened.push_back(path);
    open_flags.push_back(flags);
    if (std::string(path) == kDescriptorsPath) {
      if (descriptors_errno != 0) return Fail(descriptors_errno);
      read_at_ = 0;
      return kDescriptorsFd;
    }
    return open_errno != 0 ? Fail(open_errno) : kVideoFd;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    EXPECT_EQ(fd, kVideoFd);
    EXPECT_EQ(request, UVCIOC_CTRL_QUERY);
    auto* q = static_cast<uvc_xu_control_query*>(arg);
    queries.push_back({q->unit, q->selector, q->query, q->size, Bytes(q->data, q->data + q->size)});
    if (query_errno != 0) return Fail(query_errno);
    if (q->query != UVC_SET_CUR)
      std::copy_n(reply.begin(), std::min<size_t>(reply.size(), q->size), q->data);
    return 0;
  }
  ssize_t Read(int fd, void* buffer, size_t length) override {
    EXPECT_EQ(fd, kDescriptorsFd);
    // Small pieces, as a reader must cope with.
    const size_t n = std::min<size_t>({length, descriptors.size() - read_at_, 100});
    std::copy_n(descriptors.begin() + static_cast<ptrdiff_t>(read_at_), n,
                static_cast<uint8_t*>(buffer));
    read_at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int, const void*, size_t) override { return Fail(EBADF); }
  int Poll(pollfd*, nfds_t, int) override { return Fail(EBADF); }
  int Flock(int, int) override { return Fail(EBADF); }
  int Close(int fd) override {
    closed.push_back(fd);
    return 0;
  }

 private:
  static int Fail(int code) {
    errno = code;
    return -1;
  }
  size_t read_at_ = 0;
};

UvcCaptureNode Node(uint16_t vendor_id = 0x0c45) {
  UvcCaptureNode node;
  node.devnode = kVideoNode;
  node.descriptors_path = kDescriptorsPath;
  node.configuration = 1;
  node.interface_number = 0;
  node.vendor_id = vendor_id;
  node.product_id = 0x641d;
  node.friendly_name = u"Integrated Webcam";
  return node;
}

const std::vector<UvcNode>& MicrodiaNodes() {
  static const std::vector<UvcNode> nodes =
      ParseUvcTopology(
          Bytes(std::begin(fixtures::kMicrodia641d), std::end(fixtures::kMicrodia641d)), 1, 0)
          .nodes;
  return nodes;
}

HResult Request(FakeUvc& fake, const Guid& set, uint32_t id, uint32_t flags, uint32_t node,
                std::span<uint8_t> data, uint32_t* returned = nullptr) {
  const auto property = MakeKspNode(set, id, flags | kKsPropertyTopology, node);
  return UvcNodeProperty(fake, kVideoFd, MicrodiaNodes(), property, data, returned);
}

TEST(UvcControl, SetAndGetReachTheUnitById) {
  // Node indexes are the topology's; the kernel wants the unit ID of the descriptor.
  const struct {
    Guid set;
    uint32_t node;
    uint8_t unit;
  } units[] = {{kUnit4, 1, 4}, {kUnit5, 2, 5}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.unit);
    FakeUvc fake;
    Bytes block(32, 0);
    block[0] = 0xE0;
    block[1] = 0x3F;
    block[2] = 0x02;
    uint32_t returned = 0;
    EXPECT_EQ(Request(fake, u.set, 0x1A, kKsPropertySet, u.node, block, &returned), kSOk);
    EXPECT_EQ(returned, 32u);

    fake.reply = {0x34, 0x12, 0x00};
    Bytes value(3, 0xEE);
    EXPECT_EQ(Request(fake, u.set, 0x0A, kKsPropertyGet, u.node, value, &returned), kSOk);
    EXPECT_EQ(value, (Bytes{0x34, 0x12, 0x00}));
    EXPECT_EQ(returned, 3u);

    ASSERT_EQ(fake.queries.size(), 2u);
    const FakeUvc::Query& set = fake.queries[0];
    EXPECT_EQ(set.unit, u.unit);
    EXPECT_EQ(set.selector, 0x1A);
    EXPECT_EQ(set.query, UVC_SET_CUR);
    EXPECT_EQ(set.size, 32);
    EXPECT_EQ(set.data, block);
    const FakeUvc::Query& get = fake.queries[1];
    EXPECT_EQ(get.unit, u.unit);
    EXPECT_EQ(get.selector, 0x0A);
    EXPECT_EQ(get.query, UVC_GET_CUR);
    EXPECT_EQ(get.size, 3);
  }
}

TEST(UvcControl, AGetWithoutRoomAsksTheControlsLength) {
  FakeUvc fake;
  fake.reply = {0x20, 0x01};
  uint32_t returned = 0;
  EXPECT_EQ(Request(fake, kUnit4, 0x1D, kKsPropertyGet, 1, {}, &returned), kErrMoreData);
  EXPECT_EQ(returned, 0x0120u);
  ASSERT_EQ(fake.queries.size(), 1u);
  EXPECT_EQ(fake.queries[0].unit, 4);
  EXPECT_EQ(fake.queries[0].selector, 0x1D);
  EXPECT_EQ(fake.queries[0].query, UVC_GET_LEN);
  EXPECT_EQ(fake.queries[0].size, 2);
}

TEST(UvcControl, RequestsNoUnitAnswersFailWithoutATransfer) {
  Bytes data(4, 0);
  const struct {
    const char* name;
    Guid set;
    uint32_t id;
    uint32_t flags;
    uint32_t node;
    HResult hr;
  } cases[] = {
      {"set support, the unit's set", kUnit5, 0, kKsPropertySetSupport, 2, kSOk},
      {"set support, another unit's set", kUnit4, 0, kKsPropertySetSupport, 2, kErrSetNotFound},
      {"a processing unit", kUnit4, 1, kKsPropertyGet, 4, kErrSetNotFound},
      {"a terminal", kUnit4, 1, kKsPropertySetSupport, 0, kErrSetNotFound},
      {"a node past the topology", kUnit4, 1, kKsPropertyGet, 5, kErrNotFound},
      {"a selector past 255", kUnit4, 0x101, kKsPropertyGet, 1, kErrNotFound},
      {"neither get nor set", kUnit4, 1, 0, 1, kErrNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUvc fake;
    EXPECT_EQ(Request(fake, c.set, c.id, c.flags, c.node, data), c.hr);
    EXPECT_TRUE(fake.queries.empty());
  }

  // The vendor and BDA property sets go to the filter, not to a node: Linux has no such sets.
  FakeUvc fake;
  const auto property = MakeKspNode(kVendorSet, 0x1005, kKsPropertyGet, 0);
  EXPECT_EQ(UvcNodeProperty(fake, kVideoFd, MicrodiaNodes(),
                            std::span(property).first(kKsPropertyBytes), data, nullptr),
            kErrSetNotFound);
  EXPECT_EQ(
      UvcNodeProperty(fake, kVideoFd, MicrodiaNodes(), std::span(property).first(8), data, nullptr),
      kEPointer);
  EXPECT_TRUE(fake.queries.empty());
}

TEST(UvcControl, KernelErrorsBecomeTheHresultsTheTransportsKnow) {
  const struct {
    int error;
    HResult hr;
  } cases[] = {
      {ENODEV, kErrDeviceNotConnected},  // unplugged
      {ESHUTDOWN, kErrDeviceNotConnected},
      {EPIPE, kErrGenFailure},  // stalled
      {ETIMEDOUT, kErrGenFailure},
      {EPROTO, kErrGenFailure},
      {ENOBUFS, kErrGenFailure},  // a size the control does not have
      {ENOENT, kErrNotFound},     // the driver knows no such control
      {EBADRQC, kErrNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FakeUvc fake;
    fake.query_errno = c.error;
    Bytes data(2, 0);
    uint32_t returned = 99;
    EXPECT_EQ(Request(fake, kUnit4, 2, kKsPropertyGet, 1, data, &returned), c.hr);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Request(fake, kUnit4, 2, kKsPropertySet, 1, data), c.hr);
    EXPECT_EQ(Request(fake, kUnit4, 2, kKsPropertyGet, 1, {}), c.hr);
  }
}

TEST(UvcFilter, ServesTheTopologyAndControlOfTheOpenedNodeUntilTheLastRelease) {
  const size_t live = LiveKsObjects();
  FakeUvc fake;
  KsRef<KsFilter> filter;
  ASSERT_EQ(OpenUvcFilter(fake, Node(), filter.Out()), kSOk);
  ASSERT_TRUE(filter);
  EXPECT_EQ(fake.opened, (std::vector<std::string>{kDescriptorsPath, kVideoNode}));
  EXPECT_EQ(fake.open_flags[1], O_RDWR | O_CLOEXEC);
  EXPECT_EQ(fake.closed, std::vector<int>{kDescriptorsFd});

  KsRef<KsTopology> topology;
  ASSERT_EQ(filter->QueryTopology(topology.Out()), kSOk);
  uint32_t count = 0;
  ASSERT_EQ(topology->NodeCount(&count), kSOk);
  EXPECT_EQ(count, 5u);
  Guid type;
  ASSERT_EQ(topology->NodeType(2, &type), kSOk);
  EXPECT_EQ(type, kNodeTypeDevSpecific);
  EXPECT_EQ(topology->NodeType(5, &type), kEUnexpected);
  std::u16string name;
  ASSERT_EQ(filter->QueryName(&name), kSOk);
  EXPECT_EQ(name, u"Integrated Webcam");

  KsRef<KsControl> control;
  ASSERT_EQ(filter->QueryControl(control.Out()), kSOk);
  filter.Reset();
  topology.Reset();
  // The control alone keeps the node open.
  const uint8_t length[1] = {3};
  Bytes data(length, length + 1);
  const auto property = MakeKspNode(kUnit5, 1, kKsPropertySet | kKsPropertyTopology, 2);
  EXPECT_EQ(control->KsProperty(property, data, nullptr), kSOk);
  ASSERT_EQ(fake.queries.size(), 1u);
  EXPECT_EQ(fake.queries[0].unit, 5);
  EXPECT_EQ(fake.closed.size(), 1u);
  control.Reset();
  EXPECT_EQ(fake.closed, (std::vector<int>{kDescriptorsFd, kVideoFd}));
  EXPECT_EQ(LiveKsObjects(), live);
}

TEST(UvcFilter, FailsCleanlyWhenTheFunctionCannotBeRead) {
  const struct {
    const char* name;
    int descriptors_errno;
    Bytes descriptors;
    HResult hr;
  } cases[] = {
      {"unplugged before its descriptors were read", ENOENT, {}, kErrDeviceNotConnected},
      {"descriptors cut inside an extension unit", 0,
       Bytes(std::begin(fixtures::kMicrodia641d), std::begin(fixtures::kMicrodia641d) + 120),
       kEFail},
      {"no VideoControl interface 0", 0,
       Bytes(std::begin(fixtures::kMicrodia641d), std::begin(fixtures::kMicrodia641d) + 75),
       kEFail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUvc fake;
    fake.descriptors_errno = c.descriptors_errno;
    fake.descriptors = c.descriptors;
    KsFilter* filter = reinterpret_cast<KsFilter*>(&fake);  // must come back null
    EXPECT_EQ(OpenUvcFilter(fake, Node(), &filter), c.hr);
    EXPECT_EQ(filter, nullptr);
    // The video node is never opened for a function that cannot be described.
    EXPECT_EQ(fake.opened, std::vector<std::string>{kDescriptorsPath});
  }
}

TEST(UvcFilter, ANodeRefusedForRightsIsNotedWhenTheRuleCoversItsVendor) {
  for (const uint16_t vendor : {uint16_t{0x1209}, uint16_t{0x0c45}}) {
    for (const int error : {EACCES, EPERM}) {
      SCOPED_TRACE(vendor);
      ClearDeniedDeviceNodes();
      FakeUvc fake;
      fake.open_errno = error;
      KsRef<KsFilter> filter;
      EXPECT_EQ(OpenUvcFilter(fake, Node(vendor), filter.Out()), kEAccessDenied);
      EXPECT_FALSE(filter);
      const std::vector<std::string> expected = DeviceAccessRuleCovers(vendor)
                                                    ? std::vector<std::string>{kVideoNode}
                                                    : std::vector<std::string>{};
      EXPECT_EQ(DeniedDeviceNodes(), expected);
    }
  }
  ClearDeniedDeviceNodes();
  FakeUvc fake;
  fake.open_errno = ENODEV;
  KsRef<KsFilter> filter;
  EXPECT_EQ(OpenUvcFilter(fake, Node(0x1209), filter.Out()), kErrDeviceNotConnected);
  EXPECT_TRUE(DeniedDeviceNodes().empty());
}

TEST(UvcDevicePath, HasTheWindowsFormTheVidPidRulesRead) {
  const struct {
    uint16_t vid, pid;
    uint8_t interface;
    const char* usb;
    const char16_t* path;
  } cases[] = {
      {0x0c45, 0x641d, 0, "1-2",
       u"\\\\?\\usb#vid_0c45&pid_641d&mi_00#1-2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global"},
      {0x1209, 0x00AB, 0x0C, "3-1.4.2",
       u"\\\\?\\usb#vid_1209&pid_00ab&mi_0c#3-1.4.2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}"
       u"\\global"},
      // The instance holds no separator of the path.
      {0x1209, 0x0001, 1, "a#b\\c",
       u"\\\\?\\usb#vid_1209&pid_0001&mi_01#a_b_c#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usb);
    EXPECT_EQ(UvcDevicePath(c.vid, c.pid, c.interface, c.usb), c.path);
  }
}

TEST(UvcDevicePath, SysfsTextIsDecodedAsUtf8WithMalformedBytesReplaced) {
  const struct {
    std::string text;
    std::u16string expected;
  } cases[] = {
      {"USB Camera", u"USB Camera"},
      {"Cam\xC3\xA9ra \xE2\x82\xAC", u"Cam\u00E9ra \u20AC"},
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},
      {"a\xFF"
       "b",
       u"a\uFFFD"
       u"b"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},            // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"x\xE2\x82", u"x\uFFFD\uFFFD"},          // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf16FromSysfs(c.text), c.expected);
  }
}

TEST(UvcEnumeration, ListsOnlyWellFormedCaptureNodesAndNoBdaReceivers) {
  // No camera is needed: whatever this machine has must come out well formed.
  for (const UvcCaptureNode& node : EnumerateUvcCaptureNodes()) {
    SCOPED_TRACE(node.devnode);
    EXPECT_TRUE(node.devnode.starts_with("/dev/video"));
    EXPECT_TRUE(node.device_path.starts_with(u"\\\\?\\usb#vid_"));
  }
  std::vector<KsMoniker> devices{KsMoniker{}};
  EXPECT_EQ(SystemKsBackend().EnumerateCategory(kCategoryBdaReceiver, &devices), kSFalse);
  EXPECT_TRUE(devices.empty());
}

TEST(UvcEnumeration, ASearchForCaptureDevicesForgetsOnlyTheVideoNodesRefusedBefore) {
  ClearDeniedDeviceNodes();
  NoteDeniedDeviceNode("/dev/video3");
  NoteDeniedDeviceNode("/dev/hidraw1");
  std::vector<KsMoniker> devices;
  SystemKsBackend().EnumerateCategory(kCategoryBdaReceiver, &devices);
  EXPECT_EQ(DeniedDeviceNodes().size(), 2u);
  SystemKsBackend().EnumerateCategory(kCategoryVideoInput, &devices);
  EXPECT_EQ(DeniedDeviceNodes(), std::vector<std::string>{"/dev/hidraw1"});
  ClearDeniedDeviceNodes();
}

}  // namespace
}  // namespace port
