/*
 * Keeps the list of attached devices and tells the listeners when it changes. Attach points the
 * chip's gone listener at RaiseChange, so a device that leaves by itself raises the same change;
 * its entry stays until it is detached, and Present filters it out. Entries and listeners share
 * mutex_, and the methods that raise a change do so after their locked block ends, because
 * RaiseChange takes that non-recursive mutex itself.
 */
#include "emu/device_registry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace emu {
namespace {

// Makes different spellings of one folder compare equal, such as a/../s and s. The folder need not
// exist yet. If resolving fails, the path is only made absolute and tidied as text.
std::filesystem::path CanonicalDir(const std::string& dir) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(dir, ec);
  if (ec) canonical = std::filesystem::absolute(dir, ec).lexically_normal();
  return canonical;
}

}  // namespace

// Devices are shared and may outlive the registry, while their gone listeners hold its this
// pointer.
DeviceRegistry::~DeviceRegistry() {
  for (const Entry& entry : entries_)
    entry.device->chip().SetGoneListener(nullptr);
}

int DeviceRegistry::Attach(std::shared_ptr<EmulatedDevice> device, std::string* error) {
  if (!device) {
    if (error != nullptr) *error = "no device";
    return -1;
  }
  int id = -1;
  {
    std::lock_guard lock(mutex_);
    const std::string& dir = device->config().state_dir;
    for (const Entry& entry : entries_) {
      if (entry.device == device) {
        if (error != nullptr) *error = "device is attached already";
        return -1;
      }
      const std::string& other = entry.device->config().state_dir;
      if (!dir.empty() && !other.empty() && CanonicalDir(dir) == CanonicalDir(other)) {
        if (error != nullptr) *error = "state folder " + dir + " is used by another device";
        return -1;
      }
    }
    // Ids only count up, so a detached device's id is not handed to a later one.
    id = next_id_++;
    entries_.push_back({id, device});
    device->chip().SetGoneListener([this] { RaiseChange(); });
  }
  RaiseChange();
  return id;
}

bool DeviceRegistry::Detach(int id) {
  {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    it->device->chip().SetGoneListener(nullptr);
    entries_.erase(it);
  }
  RaiseChange();
  return true;
}

void DeviceRegistry::DetachAll() {
  {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return;
    for (const Entry& entry : entries_)
      entry.device->chip().SetGoneListener(nullptr);
    entries_.clear();
  }
  RaiseChange();
}

std::vector<DeviceRegistry::Entry> DeviceRegistry::Present() const {
  std::lock_guard lock(mutex_);
  std::vector<Entry> present;
  for (const Entry& entry : entries_) {
    if (entry.device->Present()) present.push_back(entry);
  }
  return present;
}

std::vector<DeviceRegistry::Entry> DeviceRegistry::Attached() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool DeviceRegistry::IsAttached(int id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

int DeviceRegistry::AddListener(Listener listener) {
  std::lock_guard lock(mutex_);
  const int token = next_token_++;
  listeners_.emplace_back(token, std::move(listener));
  return token;
}

void DeviceRegistry::RemoveListener(int token) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [token](const auto& l) { return l.first == token; });
}

void DeviceRegistry::RaiseChange() {
  // The listeners run from a copy, so they may query the registry or add and remove listeners;
  // such edits count from the next change on.
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, listener] : listeners_)
      listeners.push_back(listener);
  }
  for (const Listener& listener : listeners)
    listener();
}

DeviceRegistry& Registry() {
  static DeviceRegistry registry;
  return registry;
}

}  // namespace emu
