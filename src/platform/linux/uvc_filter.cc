#include "platform/linux/uvc_filter.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "platform/device_access.h"
#include "platform/linux/uvc_control.h"
#include "platform/linux/uvc_topology.h"

namespace port {
namespace {

// Far beyond any camera's configuration descriptors (wTotalLength is 16 bits, a few configs).
constexpr size_t kMaxDescriptorBytes = 256 * 1024;

// What a filter and the interfaces it hands out share; the node closes with the last of them.
class OpenFunction {
 public:
  OpenFunction(DeviceSyscalls& syscalls, int fd, std::vector<UvcNode> nodes, std::u16string name)
      : syscalls_(syscalls), fd_(fd), nodes_(std::move(nodes)), name_(std::move(name)) {}
  ~OpenFunction() { syscalls_.Close(fd_); }
  OpenFunction(const OpenFunction&) = delete;
  OpenFunction& operator=(const OpenFunction&) = delete;

  DeviceSyscalls& syscalls() const { return syscalls_; }
  int fd() const { return fd_; }
  const std::vector<UvcNode>& nodes() const { return nodes_; }
  const std::u16string& name() const { return name_; }

 private:
  DeviceSyscalls& syscalls_;
  const int fd_;
  const std::vector<UvcNode> nodes_;
  const std::u16string name_;
};

class UvcKsControl final : public KsRefCounted<KsControl> {
 public:
  explicit UvcKsControl(std::shared_ptr<const OpenFunction> function)
      : function_(std::move(function)) {}
  HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                     uint32_t* bytes_returned) override {
    return UvcNodeProperty(function_->syscalls(), function_->fd(), function_->nodes(), property,
                           data, bytes_returned);
  }

 private:
  const std::shared_ptr<const OpenFunction> function_;
};

class UvcKsTopology final : public KsRefCounted<KsTopology> {
 public:
  explicit UvcKsTopology(std::shared_ptr<const OpenFunction> function)
      : function_(std::move(function)) {}
  HResult NodeCount(uint32_t* count) override {
    if (count == nullptr) return kEPointer;
    *count = static_cast<uint32_t>(function_->nodes().size());
    return kSOk;
  }
  HResult NodeType(uint32_t node, Guid* type) override {
    if (type == nullptr) return kEPointer;
    if (node >= function_->nodes().size()) return kEUnexpected;
    *type = function_->nodes()[node].type;
    return kSOk;
  }

 private:
  const std::shared_ptr<const OpenFunction> function_;
};

class UvcKsFilter final : public KsRefCounted<KsFilter> {
 public:
  explicit UvcKsFilter(std::shared_ptr<const OpenFunction> function)
      : function_(std::move(function)) {}
  // Interface objects delete themselves on their last Release, as COM objects do.
  HResult QueryControl(KsControl** out) override {
    if (out == nullptr) return kEPointer;
    *out = new UvcKsControl(function_);
    return kSOk;
  }
  HResult QueryTopology(KsTopology** out) override {
    if (out == nullptr) return kEPointer;
    *out = new UvcKsTopology(function_);
    return kSOk;
  }
  HResult QueryName(std::u16string* name) override {
    if (name == nullptr) return kEPointer;
    *name = function_->name();
    return kSOk;
  }

 private:
  const std::shared_ptr<const OpenFunction> function_;
};

// The whole file, or an errno.
int ReadAll(DeviceSyscalls& syscalls, const std::string& path, std::vector<uint8_t>* bytes) {
  const int fd = syscalls.Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = syscalls.Read(fd, chunk, sizeof chunk);
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<size_t>(n) > kMaxDescriptorBytes) {
      error = EFBIG;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  syscalls.Close(fd);
  return error;
}

}  // namespace

HResult OpenUvcFilter(DeviceSyscalls& syscalls, const UvcCaptureNode& node, KsFilter** out) {
  if (out == nullptr) return kEPointer;
  *out = nullptr;
  std::vector<uint8_t> descriptors;
  if (const int error = ReadAll(syscalls, node.descriptors_path, &descriptors); error != 0) {
    // The sysfs directory goes with the device.
    return error == ENOENT || error == ENODEV ? kErrDeviceNotConnected : kEFail;
  }
  UvcTopology topology = ParseUvcTopology(descriptors, node.configuration, node.interface_number);
  if (!topology.error.empty()) return kEFail;

  const int fd = syscalls.Open(node.devnode.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if ((error == EACCES || error == EPERM) && DeviceAccessRuleCovers(node.vendor_id))
      NoteDeniedDeviceNode(node.devnode);
    return UvcErrnoResult(error);
  }
  *out = new UvcKsFilter(std::make_shared<const OpenFunction>(
      syscalls, fd, std::move(topology.nodes), node.friendly_name.value_or(u"")));
  return kSOk;
}

}  // namespace port
