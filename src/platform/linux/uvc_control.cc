#include "platform/linux/uvc_control.h"

#include <linux/usb/video.h>
#include <linux/uvcvideo.h>

#include <cerrno>
#include <limits>

namespace port {
namespace {

HResult Query(DeviceSyscalls& syscalls, int fd, uint8_t unit, uint8_t selector, uint8_t query,
              std::span<uint8_t> data) {
  uvc_xu_control_query request{};
  request.unit = unit;
  request.selector = selector;
  request.query = query;
  request.size = static_cast<uint16_t>(data.size());
  request.data = data.data();
  if (syscalls.Ioctl(fd, UVCIOC_CTRL_QUERY, &request) != 0) return UvcErrnoResult(errno);
  return kSOk;
}

}  // namespace

HResult UvcErrnoResult(int error) {
  switch (error) {
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
      return kErrDeviceNotConnected;
    case ENOENT:   // the driver knows no such unit or control
    case EBADRQC:  // the control does not take that request
      return kErrNotFound;
    case EACCES:
    case EPERM:
      return kEAccessDenied;
    default:  // a stall (EPIPE), a time-out, a length the control refuses (ENOBUFS)
      return kErrGenFailure;
  }
}

HResult UvcNodeProperty(DeviceSyscalls& syscalls, int fd, std::span<const UvcNode> nodes,
                        std::span<const uint8_t> property, std::span<uint8_t> data,
                        uint32_t* bytes_returned) {
  if (bytes_returned != nullptr) *bytes_returned = 0;
  const auto header = ParseKsProperty(property);
  if (!header) return kEPointer;
  if (!header->node) return kErrSetNotFound;
  if (*header->node >= nodes.size()) return kErrNotFound;
  const UvcNode& unit = nodes[*header->node];
  if (unit.subtype != UVC_VC_EXTENSION_UNIT || unit.extension_code != header->set)
    return kErrSetNotFound;
  if ((header->flags & (kKsPropertySetSupport | kKsPropertyBasicSupport)) != 0) return kSOk;
  if (header->id > 0xFF) return kErrNotFound;
  const auto selector = static_cast<uint8_t>(header->id);
  if (data.size() > std::numeric_limits<uint16_t>::max()) return kEInvalidArg;

  uint8_t query = 0;
  if ((header->flags & kKsPropertyGet) != 0) {
    if (data.empty()) {
      uint8_t length[2] = {};
      const HResult hr = Query(syscalls, fd, unit.id, selector, UVC_GET_LEN, length);
      if (!Succeeded(hr)) return hr;
      if (bytes_returned != nullptr)
        *bytes_returned = static_cast<uint32_t>(length[0] | length[1] << 8);
      return kErrMoreData;
    }
    query = UVC_GET_CUR;
  } else if ((header->flags & kKsPropertySet) != 0) {
    query = UVC_SET_CUR;
  } else {
    return kErrNotFound;
  }
  const HResult hr = Query(syscalls, fd, unit.id, selector, query, data);
  if (Succeeded(hr) && bytes_returned != nullptr)
    *bytes_returned = static_cast<uint32_t>(data.size());
  return hr;
}

}  // namespace port
