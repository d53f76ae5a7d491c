#include "platform/emulated/emulated_hid.h"

#include <algorithm>
#include <utility>

#include "platform/hid_descriptor.h"

namespace port {
namespace {

class EmulatedHidDevice final : public HidDevice {
 public:
  EmulatedHidDevice(emu::DeviceRegistry& registry, int id,
                    std::shared_ptr<emu::EmulatedDevice> device)
      : registry_(registry), id_(id), device_(std::move(device)) {}

  bool GetAttributes(HidAttributes& attributes) override {
    if (Gone()) return false;
    const emu::HidAttributes emulated = device_->hid()->Attributes();
    attributes = {emulated.vendor_id, emulated.product_id, emulated.version_number};
    return true;
  }

  std::string SerialNumber() override { return Gone() ? std::string() : device_->config().serial; }

  bool GetCapabilities(HidCapabilities& caps) override {
    if (Gone()) return false;
    HidDescriptorParse parse = ParseHidReportDescriptor(device_->hid()->ReportDescriptor());
    if (!parse.ok() || parse.collections.empty()) return false;
    caps = std::move(parse.collections.front());
    return true;
  }

  bool SetFeature(std::span<const uint8_t> report) override {
    return Reachable() && device_->hid()->SetFeature(report);
  }

  bool GetFeature(std::span<uint8_t> report) override {
    return Reachable() && device_->hid()->GetFeature(report);
  }

 private:
  // For a transfer: a device that has gone fails it, after the transfer's time.
  bool Reachable() {
    if (!Gone()) return true;
    device_->FailedTransfer();
    return false;
  }

  // Unplugged by a fault, or detached from the registry: either way the handle is dead, even if
  // the same device is attached again later (that is a new interface).
  bool Gone() const { return !device_->Present() || !registry_.IsAttached(id_); }

  emu::DeviceRegistry& registry_;
  const int id_;
  const std::shared_ptr<emu::EmulatedDevice> device_;
};

}  // namespace

std::vector<std::string> EmulatedHidBackend::Enumerate() {
  std::vector<std::string> paths;
  for (const emu::DeviceRegistry::Entry& entry : registry_.Present()) {
    if (entry.device->hid() != nullptr) paths.push_back(entry.device->DevicePath(entry.id));
  }
  return paths;
}

std::unique_ptr<HidDevice> EmulatedHidBackend::Open(std::string_view path, HidOpenFlags /*flags*/) {
  for (emu::DeviceRegistry::Entry& entry : registry_.Present()) {
    if (entry.device->hid() != nullptr && entry.device->DevicePath(entry.id) == path) {
      return std::make_unique<EmulatedHidDevice>(registry_, entry.id, std::move(entry.device));
    }
  }
  return nullptr;
}

}  // namespace port
