#include "platform/settings.h"

#include <atomic>

namespace port {
namespace {
std::atomic<Settings*> g_settings{nullptr};
}  // namespace

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> components;
  for (;;) {
    const size_t end = path.find('\\');
    const std::string_view component = path.substr(0, end);
    if (component.empty() || component == "." || component == ".." ||
        component.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    components.emplace_back(component);
    if (end == std::string_view::npos) return components;
    path.remove_prefix(end + 1);
  }
}

void InstallSettings(Settings* settings) {
  g_settings.store(settings);
}

Settings& CurrentSettings() {
  Settings* settings = g_settings.load();
  return settings != nullptr ? *settings : SystemSettings();
}

}  // namespace port
