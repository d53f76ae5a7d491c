// The topology of a UVC function as the KS port presents it: every unit and terminal of the
// VideoControl interface is a node, in descriptor order, and extension units carry their GUID.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/guid.h"

namespace port {

struct UvcNode {
  uint8_t subtype = 0;  // the class-specific descriptor subtype (VC_INPUT_TERMINAL ...)
  uint8_t id = 0;       // bTerminalID or bUnitID
  Guid type;            // the KS node type; a null GUID where KS has none
  Guid extension_code;  // guidExtensionCode of an extension unit, else null
};

struct UvcTopology {
  std::vector<UvcNode> nodes;
  std::string error;  // why the descriptors were refused; empty when nodes are good
};

// Reads the VideoControl interface interface_number of configuration configuration_value out of
// a USB device's raw descriptors (the sysfs `descriptors` file: the device descriptor, then every
// configuration's descriptors). Truncated or inconsistent descriptors are refused as a whole.
UvcTopology ParseUvcTopology(std::span<const uint8_t> descriptors, uint8_t configuration_value,
                             uint8_t interface_number);

}  // namespace port
