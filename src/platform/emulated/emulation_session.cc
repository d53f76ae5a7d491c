#include "platform/emulated/emulation_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "emu/device_registry.h"
#include "emu/device_string.h"

namespace port {
namespace {

// Every tick-count read costs this much virtual time, so a loop that polls the clock without
// sleeping still reaches its time-out.
constexpr uint64_t kTickReadCostUs = 1;

std::string DeviceLabel(size_t index, const std::string& device_string) {
  return "--emulate " + device_string + " (device " + std::to_string(index) + ")";
}

std::filesystem::path CanonicalDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(dir, ec);
  if (ec) canonical = std::filesystem::absolute(dir, ec).lexically_normal();
  // "dir/" and "dir" are one folder, whether it exists yet or not.
  if (!canonical.has_filename()) canonical = canonical.parent_path();
  return canonical;
}

// The index of a device before `index` that has the same state folder, or -1. The registry
// refuses such a pair too, but only once both devices exist, and a device that exists saves
// its memories when it goes: checked first, a refused line writes nothing.
int SharedStateDir(const std::vector<emu::DeviceConfig>& configs, size_t index) {
  if (configs[index].state_dir.empty()) return -1;
  const std::filesystem::path dir = CanonicalDir(configs[index].state_dir);
  for (size_t i = 0; i < index; ++i) {
    if (!configs[i].state_dir.empty() && CanonicalDir(configs[i].state_dir) == dir) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

EmulationSession::EmulationSession(Key, bool realtime, ErrorReporter report)
    : clock_(0, kTickReadCostUs), realtime_(realtime), report_(std::move(report)) {}

std::unique_ptr<EmulationSession> EmulationSession::Start(
    std::span<const std::string> device_strings, std::string* error, ErrorReporter report) {
  std::vector<emu::DeviceConfig> configs;
  for (size_t i = 0; i < device_strings.size(); ++i) {
    std::string why;
    std::optional<emu::DeviceConfig> config = emu::ParseDeviceString(device_strings[i], &why);
    if (!config) {
      *error = DeviceLabel(i, device_strings[i]) + ": " + why;
      return nullptr;
    }
    configs.push_back(std::move(*config));
    if (const int other = SharedStateDir(configs, i); other >= 0) {
      *error = DeviceLabel(i, device_strings[i]) + ": state folder " + configs[i].state_dir +
               " is used by device " + std::to_string(other);
      return nullptr;
    }
  }
  const bool realtime =
      std::any_of(configs.begin(), configs.end(), [](const auto& c) { return c.realtime; });
  for (emu::DeviceConfig& config : configs)
    config.realtime = realtime;

  auto session = std::make_unique<EmulationSession>(Key{}, realtime, std::move(report));
  for (size_t i = 0; i < configs.size(); ++i) {
    std::string why;
    auto device = emu::EmulatedDevice::Create(configs[i], &session->clock_, &why);
    if (!device) {
      *error = DeviceLabel(i, device_strings[i]) + ": " + why;
      return nullptr;  // nothing attached yet; the devices made so far just go away
    }
    session->devices_.push_back(std::move(device));
  }
  for (size_t i = 0; i < session->devices_.size(); ++i) {
    std::string why;
    const int id = emu::Registry().Attach(session->devices_[i], &why);
    if (id < 0) {
      *error = DeviceLabel(i, device_strings[i]) + ": " + why;
      for (const int attached : session->registry_ids_)
        emu::Registry().Detach(attached);
      session->registry_ids_.clear();
      session->finished_ = true;  // nothing was used, so nothing to save
      return nullptr;
    }
    session->registry_ids_.push_back(id);
  }

  session->previous_clock_ = &CurrentClock();
  session->previous_hid_ = &CurrentHidBackend();
  session->previous_ks_ = &CurrentKsBackend();
  if (!realtime) InstallClock(&session->clock_);
  InstallHidBackend(&session->hid_);
  InstallKsBackend(&session->ks_);
  session->installed_ = true;
  return session;
}

bool EmulationSession::SetPlugged(bool plugged) {
  if (finished_ || devices_.empty() || plugged == Plugged()) return false;
  if (!plugged) {
    for (const int id : registry_ids_)
      emu::Registry().Detach(id);
    registry_ids_.clear();
    return true;
  }
  for (const std::shared_ptr<emu::EmulatedDevice>& device : devices_) {
    const int id = emu::Registry().Attach(device, nullptr);
    if (id >= 0) registry_ids_.push_back(id);
  }
  return registry_ids_.size() == devices_.size();
}

EmulationSession::~EmulationSession() {
  std::string error;
  if (Finish(&error)) return;
  if (report_) {
    report_(error);
  } else {
    std::fprintf(stderr, "%s\n", error.c_str());
  }
}

bool EmulationSession::Finish(std::string* error) {
  if (finished_) return true;
  finished_ = true;
  if (installed_) {
    InstallHidBackend(previous_hid_);
    InstallKsBackend(previous_ks_);
    InstallClock(previous_clock_);
    installed_ = false;
  }
  for (const int id : registry_ids_)
    emu::Registry().Detach(id);
  registry_ids_.clear();

  bool ok = true;
  std::string lines;
  for (size_t i = 0; i < devices_.size(); ++i) {
    std::string why;
    if (devices_[i]->SaveState(&why)) continue;
    ok = false;
    if (!lines.empty()) lines += '\n';
    lines += "emulated device " + std::to_string(i) + ": memories not saved: " + why;
  }
  if (!ok && error != nullptr) *error = lines;
  return ok;
}

}  // namespace port
