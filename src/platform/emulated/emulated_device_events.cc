#include "platform/emulated/emulated_device_events.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace port {
namespace {

class RegistryWatch final : public DeviceChangeWatch {
 public:
  explicit RegistryWatch(emu::DeviceRegistry& registry) : registry_(registry) {
    present_ = Snapshot();
    token_ = registry_.AddListener([this] { OnChange(); });
  }
  ~RegistryWatch() override { registry_.RemoveListener(token_); }

 private:
  std::map<int, std::string> Snapshot() const {
    std::map<int, std::string> paths;
    for (const emu::DeviceRegistry::Entry& entry : registry_.Present())
      paths.emplace(entry.id, entry.device->DevicePath(entry.id));
    return paths;
  }

  // The registry says only that something changed: the difference to the last look says what.
  void OnChange() {
    std::vector<DeviceChange> changes;
    {
      std::lock_guard lock(mutex_);
      std::map<int, std::string> now = Snapshot();
      for (const auto& [id, path] : present_) {
        if (!now.contains(id)) changes.push_back({DeviceChangeAction::kRemoval, "emulated", path});
      }
      for (const auto& [id, path] : now) {
        if (!present_.contains(id))
          changes.push_back({DeviceChangeAction::kArrival, "emulated", path});
      }
      present_ = std::move(now);
    }
    for (const DeviceChange& change : changes)
      RaiseDeviceChange(change);
  }

  emu::DeviceRegistry& registry_;
  std::mutex mutex_;
  std::map<int, std::string> present_;
  int token_ = -1;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> WatchEmulatedDeviceChanges(emu::DeviceRegistry& registry) {
  return std::make_unique<RegistryWatch>(registry);
}

}  // namespace port
