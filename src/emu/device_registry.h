// The emulated devices plugged into the program. Attaching or detaching one, or a device leaving
// by itself (unplug or power-cut fault), raises a change for every listener: the emulated
// platform turns that into its device-change event.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emu/emulated_device.h"

namespace emu {

class DeviceRegistry {
 public:
  struct Entry {
    int id = 0;
    std::shared_ptr<EmulatedDevice> device;
  };
  using Listener = std::function<void()>;

  DeviceRegistry() = default;
  ~DeviceRegistry();
  DeviceRegistry(const DeviceRegistry&) = delete;
  DeviceRegistry& operator=(const DeviceRegistry&) = delete;

  // Plugs a device in; its id, or -1 with *error when it is attached already or shares its state
  // folder with an attached device.
  int Attach(std::shared_ptr<EmulatedDevice> device, std::string* error);
  // Unplugs a device; false when no device has that id.
  bool Detach(int id);
  // Unplugs everything (one change when anything was attached). Also the reset for tests.
  void DetachAll();

  // Attached devices that are still there, in attach order: what enumeration finds.
  std::vector<Entry> Present() const;
  // Every attached device, gone ones included.
  std::vector<Entry> Attached() const;
  // Whether the device of that id is attached (gone or not); asked on every transfer, so it copies
  // nothing.
  bool IsAttached(int id) const;

  // Listeners are called without the registry's lock, on the thread that made the change.
  int AddListener(Listener listener);
  void RemoveListener(int token);

 private:
  void RaiseChange();

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int next_id_ = 0;
  std::vector<std::pair<int, Listener>> listeners_;
  int next_token_ = 0;
};

// The program's registry, used by the emulated port backends.
DeviceRegistry& Registry();

}  // namespace emu
