// Any bytes as the sysfs `descriptors` file the Linux video backend reads for a UVC function
// (platform/linux/uvc_topology.h), both parsed directly and read through the backend's filter
// (platform/linux/uvc_filter.h) in short reads. The parser refuses the whole file or accepts
// entities with distinct non-zero IDs, extension units carrying their GUID; the filter opens
// exactly when the parser accepts, shows the same nodes, answers the set-support query from
// them without a transfer, and leaves no file or interface behind.
//
// Input: byte 0 the configuration value, byte 1 the VideoControl interface number, byte 2 in
// bits 0..6 the largest read the file gives (1..128) and in bit 7 whether the file starts with a
// device, configuration and VideoControl interface descriptor of those numbers, so that the rest
// goes straight to the entities; then the file (or the rest of it).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/ks.h"
#include "platform/linux/device_syscalls.h"
#include "platform/linux/uvc_enumerate.h"
#include "platform/linux/uvc_filter.h"
#include "platform/linux/uvc_topology.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr int kDescriptorsFd = 3;
constexpr int kNodeFd = 4;

// The descriptors file and the V4L2 node; a query reaching the kernel is a fault.
class FileSyscalls final : public port::DeviceSyscalls {
 public:
  FileSyscalls(std::span<const uint8_t> file, size_t chunk) : file_(file), chunk_(chunk) {}
  int open_files = 0;

  int Open(const char* path, int) override {
    ++open_files;
    return std::string(path) == "/dev/video0" ? kNodeFd : kDescriptorsFd;
  }
  int Ioctl(int, unsigned long, void*) override { std::abort(); }
  ssize_t Read(int fd, void* buffer, size_t length) override {
    Check(fd == kDescriptorsFd);
    const size_t n = std::min({length, chunk_, file_.size() - at_});
    std::copy_n(file_.begin() + static_cast<ptrdiff_t>(at_), n, static_cast<uint8_t*>(buffer));
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int, const void*, size_t) override { std::abort(); }
  int Poll(pollfd*, nfds_t, int) override { std::abort(); }
  int Flock(int, int) override { std::abort(); }
  int Close(int) override {
    --open_files;
    return 0;
  }

 private:
  std::span<const uint8_t> file_;
  size_t chunk_;
  size_t at_ = 0;
};

void CheckNodes(const port::UvcTopology& topology) {
  if (!topology.error.empty()) {
    Check(topology.nodes.empty());
    return;
  }
  for (size_t i = 0; i < topology.nodes.size(); ++i) {
    const port::UvcNode& node = topology.nodes[i];
    Check(node.id != 0);
    for (size_t j = 0; j < i; ++j)
      Check(topology.nodes[j].id != node.id);
    const bool unit = node.subtype == 0x06;  // VC_EXTENSION_UNIT
    Check(unit == (node.type == port::kNodeTypeDevSpecific));
    Check(unit || node.extension_code == port::Guid{});
  }
}

// The filter shows the parser's nodes, and each answers the set-support query for its own
// GUID exactly when it is an extension unit.
void CheckFilter(port::KsFilter& filter, const port::UvcTopology& topology) {
  port::KsRef<port::KsTopology> nodes;
  port::KsRef<port::KsControl> control;
  Check(port::Succeeded(filter.QueryTopology(nodes.Out())) &&
        port::Succeeded(filter.QueryControl(control.Out())));
  uint32_t count = 0;
  Check(port::Succeeded(nodes->NodeCount(&count)) && count == topology.nodes.size());
  for (uint32_t i = 0; i <= count; ++i) {
    port::Guid type;
    const port::HResult hr = nodes->NodeType(i, &type);
    Check(i == count ? !port::Succeeded(hr) : hr == port::kSOk && type == topology.nodes[i].type);
    const port::Guid set = i < count ? topology.nodes[i].extension_code : port::Guid{};
    const auto property =
        port::MakeKspNode(set, 0, port::kKsPropertySetSupport | port::kKsPropertyTopology, i);
    uint32_t returned = 0;
    const bool unit = i < count && topology.nodes[i].type == port::kNodeTypeDevSpecific;
    Check((control->KsProperty(property, {}, &returned) == port::kSOk) == unit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::vector<uint8_t> bytes;
  if ((data[2] & 0x80) != 0) {
    bytes = {18, 1,    0x00, 0x02, 0xEF, 0x02,    0x01, 64, 0,    0,    0,    0,
             0,  0x01, 1,    2,    0,    1,       9,    2,  0,    0,    1,    data[0],
             0,  0x80, 250,  9,    4,    data[1], 0,    1,  0x0E, 0x01, 0x00, 0};
  }
  bytes.insert(bytes.end(), data + 3, data + size);
  const std::span<const uint8_t> file = bytes;
  const port::UvcTopology topology = port::ParseUvcTopology(file, data[0], data[1]);
  CheckNodes(topology);

  FileSyscalls syscalls(file, 1 + (data[2] & 0x7F));
  port::UvcCaptureNode node;
  node.devnode = "/dev/video0";
  node.descriptors_path = "/sys/fuzz/descriptors";
  node.configuration = data[0];
  node.interface_number = data[1];
  {
    port::KsRef<port::KsFilter> filter;
    const port::HResult hr = port::OpenUvcFilter(syscalls, node, filter.Out());
    Check(port::Succeeded(hr) == topology.error.empty() && port::Succeeded(hr) == bool(filter));
    if (filter) CheckFilter(*filter.get(), topology);
  }
  Check(syscalls.open_files == 0 && port::LiveKsObjects() == 0);
  return 0;
}
