// Any device behaviour behind the Linux UVC port: the library's video-class transports talk to
// real UVC filters (platform/linux/uvc_filter.h) whose system calls are fake. Which opens and
// UVCIOC_CTRL_QUERY calls succeed, with what errno they fail and what every GET_CUR hands back
// come from the input, and so do the arguments of the public calls. Nothing may read or write
// outside a control or a caller's buffer, hang, query anything but the device's extension units,
// ask for a length no control has, or keep a file or an interface once the library is closed.
//
// Input: byte 0 the device count (1..3, low five bits) and, in bits 5..6, how the library is
// opened (all kinds, video class only, or by the maker's or the VX5210's VID); bytes 1..2 which
// groups of calls run (reply_fuzz.h); bytes 3..5 each device's units: bits 0..1 which extension
// units it has (the maker's, the VX5210's, the ZEKTA's, or the maker's and the VX5210's), bits
// 2..3 how many processing units come before them (2, 3, 0 or 1: with 0 the first extension unit
// is node 3, where the VX5210's memory protocol expects it), bits 4..5 its vendor ID. Then the
// stream. Past its end transfers succeed with zeros, and after 256 of those they fail.
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devlib/base/xu_variants.h"
#include "platform/device_access.h"
#include "platform/ks.h"
#include "platform/linux/device_syscalls.h"
#include "platform/linux/uvc_enumerate.h"
#include "platform/linux/uvc_filter.h"
#include "reply_fuzz.h"

namespace {

using fuzz::Check;
using fuzz::g_stream;

constexpr size_t kMaxDevices = 3;
constexpr uint8_t kCameraId = 1;
constexpr uint8_t kFirstUnitId = 10;
constexpr uint8_t kOutputId = 30;
// The longest control of the extension units (the ZEKTA data block).
constexpr size_t kLongestControl = 256;
constexpr uint16_t kVendorIds[] = {0x1209, 0x1778, 0x046D, 0x1209};

struct Device {
  std::vector<uint8_t> descriptors;  // the sysfs file
  std::vector<uint8_t> unit_ids;     // of its extension units
  port::UvcCaptureNode node;
};

// The device descriptor, one configuration with the VideoControl interface and its entities:
// the camera, the processing units layout bits 2..3 ask for, the extension units of bits 0..1,
// the output terminal.
Device MakeDevice(size_t index, uint8_t layout) {
  Device device;
  std::vector<uint8_t>& d = device.descriptors;
  d = {18, 1, 0x00, 0x02, 0xEF, 0x02, 0x01, 64, 0, 0, 0, 0, 0, 0x01, 1, 2, 0, 1};
  const size_t total_at = d.size() + 2;
  d.insert(d.end(), {9, 2, 0, 0, 1, 1, 0, 0x80, 250});
  d.insert(d.end(), {9, 4, 0, 0, 1, 0x0E, 0x01, 0x00, 0});
  d.insert(d.end(), {13, 0x24, UVC_VC_HEADER, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1});
  d.insert(d.end(), {18, 0x24, UVC_VC_INPUT_TERMINAL, kCameraId, 0x01, 0x02});
  d.resize(d.size() + 12);
  uint8_t id = kFirstUnitId;
  uint8_t source = kCameraId;
  for (int i = 0; i < ((layout >> 2 & 3) + 2) % 4; ++i, source = id++)
    d.insert(d.end(), {11, 0x24, UVC_VC_PROCESSING_UNIT, id, source, 0, 0, 2, 0, 0, 0});
  static constexpr int kUnits[4][2] = {{0, -1}, {1, -1}, {2, -1}, {0, 1}};
  for (const int variant : kUnits[layout & 3]) {
    if (variant < 0) break;
    d.insert(d.end(), {27, 0x24, UVC_VC_EXTENSION_UNIT, id});
    const auto guid = devlib::kXuVariants[static_cast<size_t>(variant)].propertySet.Bytes();
    d.insert(d.end(), guid.begin(), guid.end());
    d.insert(d.end(), {24, 1, source, 2, 0xFF, 0xFF, 0});
    device.unit_ids.push_back(id);
    source = id++;
  }
  d.insert(d.end(), {9, 0x24, UVC_VC_OUTPUT_TERMINAL, kOutputId, 0x01, 0x01, 0, source, 0});
  const auto total = static_cast<uint16_t>(d.size() - 18);
  d[total_at] = static_cast<uint8_t>(total);
  d[total_at + 1] = static_cast<uint8_t>(total >> 8);

  port::UvcCaptureNode& node = device.node;
  node.devnode = "/dev/video" + std::to_string(2 * index);
  node.descriptors_path = "/sys/fuzz/" + std::to_string(index) + "/descriptors";
  node.configuration = 1;
  node.interface_number = 0;
  node.vendor_id = kVendorIds[layout >> 4 & 3];
  node.product_id = 0x0001;
  node.friendly_name = u"Camera";
  node.device_path =
      port::UvcDevicePath(node.vendor_id, node.product_id, 0, "1-" + std::to_string(index + 1));
  return device;
}

// The kernel as the UVC port sees it: the descriptors file, the V4L2 node and its
// UVCIOC_CTRL_QUERY. Any other call is a fault.
class FuzzedSyscalls final : public port::DeviceSyscalls {
 public:
  std::vector<const Device*> devices;
  size_t OpenFiles() const {
    return static_cast<size_t>(
        std::count_if(files_.begin(), files_.end(), [](const File& file) { return file.open; }));
  }

  int Open(const char* path, int) override {
    for (size_t i = 0; i < devices.size(); ++i) {
      if (path == devices[i]->node.descriptors_path) return Add({true, i, false, 0});
      if (path == devices[i]->node.devnode) {
        const uint8_t control = fuzz::ControlByte();
        if ((control & fuzz::kRefused) == 0) return Add({true, i, true, 0});
        static constexpr int kErrors[] = {EACCES, ENOENT, ENODEV, EBUSY};
        return Fail(kErrors[control & 3]);
      }
    }
    return Fail(ENOENT);
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    const File& file = Opened(fd);
    Check(file.node && request == UVCIOC_CTRL_QUERY);
    auto& query = *static_cast<uvc_xu_control_query*>(arg);
    const Device& device = *devices[file.device];
    Check(std::find(device.unit_ids.begin(), device.unit_ids.end(), query.unit) !=
          device.unit_ids.end());
    Check(query.data != nullptr);
    const std::span<uint8_t> data(query.data, query.size);
    if (query.query == UVC_GET_LEN) {
      Check(data.size() == 2);
    } else {
      Check(query.query == UVC_GET_CUR || query.query == UVC_SET_CUR);
      Check(!data.empty() && data.size() <= kLongestControl);
    }
    const uint8_t control = fuzz::ControlByte();
    if ((control & fuzz::kRefused) != 0) {
      static constexpr int kErrors[] = {EPIPE,  ENODEV, ENOENT,  EBADRQC,
                                        EACCES, EIO,    ENOBUFS, ETIMEDOUT};
      return Fail(kErrors[control & 7]);
    }
    if (query.query != UVC_SET_CUR) g_stream.Fill(data);
    return 0;
  }
  ssize_t Read(int fd, void* buffer, size_t length) override {
    File& file = Opened(fd);
    Check(!file.node);
    const std::vector<uint8_t>& bytes = devices[file.device]->descriptors;
    // Short reads, as sysfs may give them.
    const size_t n = std::min({length, bytes.size() - file.offset, size_t{100}});
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(file.offset), n,
                static_cast<uint8_t*>(buffer));
    file.offset += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int, const void*, size_t) override { return Unexpected(); }
  int Poll(pollfd*, nfds_t, int) override { return Unexpected(); }
  int Flock(int, int) override { return Unexpected(); }
  int Close(int fd) override {
    Opened(fd).open = false;
    return 0;
  }

 private:
  struct File {
    bool open;
    size_t device;
    bool node;
    size_t offset;
  };
  static constexpr int kFirstFd = 100;
  // Each device's descriptors and node at most: more open at once is a file kept too long.
  int Add(File file) {
    const auto free =
        std::find_if(files_.begin(), files_.end(), [](const File& slot) { return !slot.open; });
    Check(free != files_.end());
    *free = file;
    return kFirstFd + static_cast<int>(free - files_.begin());
  }
  File& Opened(int fd) {
    const auto slot = static_cast<size_t>(fd - kFirstFd);
    Check(fd >= kFirstFd && slot < files_.size() && files_[slot].open);
    return files_[slot];
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  static int Unexpected() { std::abort(); }
  std::array<File, 2 * kMaxDevices> files_{};
};

// What the Linux KS backend does, over the fake kernel instead of udev.
class FuzzedKsBackend final : public port::KsBackend {
 public:
  explicit FuzzedKsBackend(FuzzedSyscalls& syscalls) : syscalls_(syscalls) {}
  port::HResult EnumerateCategory(const port::Guid& category,
                                  std::vector<port::KsMoniker>* out) override {
    out->clear();
    if (category != port::kCategoryVideoInput) return port::kSFalse;
    *out = monikers;
    return out->empty() ? port::kSFalse : port::kSOk;
  }
  port::HResult BindFilter(const port::KsMoniker& moniker, port::KsFilter** out) override {
    *out = nullptr;
    for (const Device* device : syscalls_.devices) {
      if (device->node.devnode == moniker.key)
        return port::OpenUvcFilter(syscalls_, device->node, out);
    }
    return port::kErrDeviceNotConnected;
  }

  // Made once per input: the library lists the category again for every device it binds.
  std::vector<port::KsMoniker> monikers;

 private:
  FuzzedSyscalls& syscalls_;
};

struct Setup {
  Setup() { port::InstallKsBackend(&backend); }
  fuzz::LibrarySetup library;
  FuzzedSyscalls syscalls;
  FuzzedKsBackend backend{syscalls};
};

// Made once: 768 devices in all, and making one costs more than an input's transfers.
const Device& CachedDevice(size_t index, uint8_t layout) {
  static std::array<std::optional<Device>, kMaxDevices * 256> devices;
  std::optional<Device>& device = devices[index * 256 + layout];
  if (!device) device = MakeDevice(index, layout);
  return *device;
}

int Open(uint8_t mode) {
  switch (mode) {
    case 0:
      return devlib::ovVidHidCls_Init();
    case 1:
      return devlib::ovVidHidCls_Init_Ex(1);
    default:
      return devlib::ovVidHidCls_Init_VidPid(kVendorIds[mode - 2], 0x0001);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 3 + kMaxDevices) return 0;
  const size_t devices = 1 + (data[0] & 0x1F) % kMaxDevices;
  const auto mode = static_cast<uint8_t>(data[0] >> 5 & 3);
  const uint16_t groups = static_cast<uint16_t>(data[1] | data[2] << 8);
  setup.syscalls.devices.clear();
  setup.backend.monikers.clear();
  for (size_t i = 0; i < devices; ++i) {
    const Device& device = CachedDevice(i, data[3 + i]);
    setup.syscalls.devices.push_back(&device);
    setup.backend.monikers.push_back(
        {device.node.friendly_name, device.node.device_path, device.node.devnode, {}});
  }
  g_stream.Reset(std::span(data, size).subspan(3 + kMaxDevices));

  fuzz::ResetLibrary();
  port::ClearDeniedDeviceNodes();
  if (Open(mode) == 1) {
    const int count = devlib::ovVidHidCls_GetDevCount();
    Check(count >= 1 && count <= (mode < 2 ? static_cast<int>(devices) : 1));
    fuzz::RunGroups(groups, count);
  }
  devlib::ovVidHidCls_UnInit();
  fuzz::CheckClosed(setup.library);
  Check(setup.syscalls.OpenFiles() == 0);
  return 0;
}
