// Device nodes that exist but that this user may not open, and what to tell the operator about
// them. The system backends note each refusal; the command line and the dialog show the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// Whether the udev rule built with this program opens that vendor's devices to the user. Only
// those nodes are worth a word: most HID nodes (keyboards, mice) are closed to users on purpose.
bool DeviceAccessRuleCovers(uint16_t vendor_id);

// Remembers a node whose open failed for lack of rights (EACCES / EPERM); each node once.
void NoteDeniedDeviceNode(const std::string& node);
// The nodes noted and not cleared since, in the order they were first noted.
std::vector<std::string> DeniedDeviceNodes();
// Forgets the nodes whose path starts with prefix (all of them for an empty prefix): a backend
// does so before it looks again.
void ClearDeniedDeviceNodes(std::string_view prefix = {});

// Names the nodes and how to install the udev rule that gives the logged-in user access; one
// line per sentence, no trailing newline. Empty when nodes is empty.
std::string DeviceAccessHint(const std::vector<std::string>& nodes);

}  // namespace port
