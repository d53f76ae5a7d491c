// The KS filter of a UVC capture node: its topology from the USB descriptors, its control
// interface over the V4L2 node.
#pragma once

#include "platform/ks.h"
#include "platform/linux/device_syscalls.h"
#include "platform/linux/uvc_enumerate.h"

namespace port {

// Reads and checks the function's descriptors, then opens the V4L2 node; the filter keeps it open
// until the filter and every interface it handed out are released. A node refused for lack of
// rights is noted for the operator's hint (when the udev rule covers the vendor).
HResult OpenUvcFilter(DeviceSyscalls& syscalls, const UvcCaptureNode& node, KsFilter** out);

}  // namespace port
