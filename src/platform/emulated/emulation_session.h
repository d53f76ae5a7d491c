// A program run against emulated bridges instead of real ones (`--emulate`): the devices, the
// virtual clock they and the program share, and the emulated port backends, installed for the
// life of the session. One session at a time per process.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emu/emulated_device.h"
#include "platform/clock.h"
#include "platform/emulated/emulated_hid.h"
#include "platform/emulated/emulated_ks.h"
#include "platform/hid.h"
#include "platform/ks.h"
#include "platform/virtual_clock.h"

namespace port {

class EmulationSession {
  struct Key {
    explicit Key() = default;
  };

 public:
  using ErrorReporter = std::function<void(const std::string&)>;

  // Builds one device per DEVICE string, in order (they enumerate as devices 0, 1, ...), attaches
  // them and installs the ports. Null with *error, nothing installed, when a string is refused,
  // a device's memory image is refused or two devices share a state folder.
  //
  // The program runs on a virtual clock (1 us per tick read) that every transfer advances, unless
  // a device asks for `realtime`: then the whole session runs in real time, every device's
  // latency a real sleep, since one clock cannot be both.
  //
  // report receives the save errors of a session that is destroyed without Finish(); null sends
  // them to standard error.
  static std::unique_ptr<EmulationSession> Start(std::span<const std::string> device_strings,
                                                 std::string* error,
                                                 ErrorReporter report = nullptr);
  ~EmulationSession();
  EmulationSession(const EmulationSession&) = delete;
  EmulationSession& operator=(const EmulationSession&) = delete;

  // Saves every device's memories (all of them, even after a failure), detaches the devices and
  // restores the ports that were installed before. False with one line per failed save. Only the
  // first call does anything.
  bool Finish(std::string* error);

  // An operator's hot plug: takes every device out (each detach raises a device change) or plugs
  // them back in. False when they already were, after Finish, or when one could not be attached.
  bool SetPlugged(bool plugged);
  bool Plugged() const { return !registry_ids_.empty(); }

  std::span<const std::shared_ptr<emu::EmulatedDevice>> devices() const { return devices_; }
  // Null when the session runs in real time.
  VirtualClock* clock() { return realtime_ ? nullptr : &clock_; }

  // Use Start.
  EmulationSession(Key, bool realtime, ErrorReporter report);

 private:
  VirtualClock clock_;
  const bool realtime_;
  ErrorReporter report_;
  EmulatedHidBackend hid_;
  EmulatedKsBackend ks_;
  std::vector<std::shared_ptr<emu::EmulatedDevice>> devices_;
  std::vector<int> registry_ids_;
  bool installed_ = false;
  bool finished_ = false;
  Clock* previous_clock_ = nullptr;
  HidBackend* previous_hid_ = nullptr;
  KsBackend* previous_ks_ = nullptr;
};

}  // namespace port
