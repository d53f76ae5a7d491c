#include "platform/device_access.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#ifndef PELIROW_UDEV_VIDS
#define PELIROW_UDEV_VIDS ""
#endif

namespace port {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_denied;

}  // namespace

bool DeviceAccessRuleCovers(uint16_t vendor_id) {
  // The build's comma-separated list, each entry hex with or without 0x, checked by CMake.
  const std::string_view list = PELIROW_UDEV_VIDS;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string entry(list.substr(start, end - start));
    if (!entry.empty() && std::strtoul(entry.c_str(), nullptr, 16) == vendor_id) return true;
    start = end + 1;
  }
  return false;
}

void NoteDeniedDeviceNode(const std::string& node) {
  std::lock_guard lock(g_mutex);
  if (std::find(g_denied.begin(), g_denied.end(), node) == g_denied.end()) g_denied.push_back(node);
}

std::vector<std::string> DeniedDeviceNodes() {
  std::lock_guard lock(g_mutex);
  return g_denied;
}

void ClearDeniedDeviceNodes(std::string_view prefix) {
  std::lock_guard lock(g_mutex);
  std::erase_if(g_denied, [prefix](const std::string& node) { return node.starts_with(prefix); });
}

std::string DeviceAccessHint(const std::vector<std::string>& nodes) {
  if (nodes.empty()) return {};
  std::string list;
  for (const std::string& node : nodes)
    list += (list.empty() ? "" : ", ") + node;
  return "Permission denied opening " + list +
         ".\nThe udev rule 70-pelirow.rules gives the logged-in user access to the bridges' "
         "devices: install it with `sudo cmake --install BUILD_DIR --component udev --prefix "
         "/usr` (or copy it from BUILD_DIR/packaging/linux to /etc/udev/rules.d), run `sudo "
         "udevadm control --reload && sudo udevadm trigger`, then plug the device in again.";
}

}  // namespace port
