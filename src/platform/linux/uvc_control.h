// KS property requests to a UVC function's nodes, carried out as UVCIOC_CTRL_QUERY on its V4L2
// node: the property set names the extension unit (its GUID), the id is the control selector.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ks.h"
#include "platform/linux/device_syscalls.h"
#include "platform/linux/uvc_topology.h"

namespace port {

// property: a KSP_NODE addressed to an extension unit of nodes. A get fills data with the
// control's value (an empty data buffer asks for the control's length instead: kErrMoreData and
// the length in *bytes_returned); a set sends data. The set-support query is answered from the
// unit's GUID without a transfer. Requests without a node fail: a UVC function has no property
// sets of its own.
HResult UvcNodeProperty(DeviceSyscalls& syscalls, int fd, std::span<const UvcNode> nodes,
                        std::span<const uint8_t> property, std::span<uint8_t> data,
                        uint32_t* bytes_returned);

// The HRESULT a failed UVCIOC_CTRL_QUERY or open reports for errno.
HResult UvcErrnoResult(int error);

}  // namespace port
