#include "platform/device_events.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace port {
namespace {

struct Listeners {
  std::mutex mutex;  // guards entries and next_token
  std::vector<std::pair<int, std::shared_ptr<DeviceChangeListener>>> entries;
  int next_token = 0;
  // Held shared while listeners run, exclusively by a removal that waits for them to finish.
  std::shared_mutex dispatch;
};

Listeners& All() {
  static Listeners listeners;
  return listeners;
}

thread_local int t_dispatch_depth = 0;

std::shared_ptr<DeviceChangeListener> Find(Listeners& all, int token) {
  std::lock_guard lock(all.mutex);
  for (const auto& [t, listener] : all.entries) {
    if (t == token) return listener;
  }
  return nullptr;
}

}  // namespace

int AddDeviceChangeListener(DeviceChangeListener listener) {
  Listeners& all = All();
  std::lock_guard lock(all.mutex);
  const int token = all.next_token++;
  all.entries.emplace_back(token, std::make_shared<DeviceChangeListener>(std::move(listener)));
  return token;
}

void RemoveDeviceChangeListener(int token) {
  Listeners& all = All();
  {
    std::lock_guard lock(all.mutex);
    std::erase_if(all.entries, [token](const auto& entry) { return entry.first == token; });
  }
  // Inside a listener this thread holds the dispatch lock itself; waiting would never end.
  if (t_dispatch_depth == 0) {
    std::unique_lock wait(all.dispatch);
  }
}

void RaiseDeviceChange(const DeviceChange& change) {
  Listeners& all = All();
  // A change raised from inside a listener runs under the lock this thread already holds.
  std::shared_lock dispatching(all.dispatch, std::defer_lock);
  if (t_dispatch_depth == 0) dispatching.lock();
  std::vector<int> tokens;
  {
    std::lock_guard lock(all.mutex);
    for (const auto& entry : all.entries)
      tokens.push_back(entry.first);
  }
  ++t_dispatch_depth;
  for (const int token : tokens) {
    // Looked up again: an earlier listener may have removed this one.
    if (std::shared_ptr<DeviceChangeListener> listener = Find(all, token)) (*listener)(change);
  }
  --t_dispatch_depth;
}

std::optional<DeviceChange> DeviceChangeFromEvent(std::string_view action,
                                                  std::string_view subsystem,
                                                  std::string_view node) {
  if (node.empty() || (subsystem != "hidraw" && subsystem != "video4linux")) return std::nullopt;
  DeviceChange change{.subsystem = std::string(subsystem), .node = std::string(node)};
  if (action == "add") {
    change.action = DeviceChangeAction::kArrival;
  } else if (action == "remove") {
    change.action = DeviceChangeAction::kRemoval;
  } else {
    return std::nullopt;
  }
  return change;
}

}  // namespace port
