#include "platform/emulated/emulated_ks.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/emulated/emulated_ks_property.h"

namespace port {
namespace {

// What a filter and the interfaces it hands out share: the device, while it is attached.
class Attachment {
 public:
  Attachment(emu::DeviceRegistry& registry, int id, std::shared_ptr<emu::EmulatedDevice> device)
      : registry_(registry), id_(id), device_(std::move(device)) {}

  // Unplugged by a fault, or detached: either way the interfaces are dead, even if the same
  // device is attached again later (that is a new device node).
  bool Gone() const { return !device_->Present() || !registry_.IsAttached(id_); }
  // For a transfer: a device that has gone fails it, after the transfer's time.
  bool Reachable() const {
    if (!Gone()) return true;
    device_->FailedTransfer();
    return false;
  }
  emu::UvcFrontEnd& uvc() const { return *device_->uvc(); }
  // A vendor or BDA driver's filter; null for a UVC function.
  emu::KsPropertyFrontEnd* property_set() const { return device_->ks_property(); }

 private:
  emu::DeviceRegistry& registry_;
  const int id_;
  const std::shared_ptr<emu::EmulatedDevice> device_;
};

Guid NodeType(emu::UvcUnitType type) {
  switch (type) {
    case emu::UvcUnitType::kCameraTerminal:
      return kNodeTypeVideoCameraTerminal;
    case emu::UvcUnitType::kProcessingUnit:
      return kNodeTypeVideoProcessing;
    case emu::UvcUnitType::kExtensionUnit:
      return kNodeTypeDevSpecific;
    case emu::UvcUnitType::kOutputTerminal:
    default:
      return kNodeTypeVideoStreaming;
  }
}

class EmulatedKsControl final : public KsRefCounted<KsControl> {
 public:
  explicit EmulatedKsControl(std::shared_ptr<const Attachment> device)
      : device_(std::move(device)) {}

  HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                     uint32_t* bytes_returned) override {
    if (bytes_returned != nullptr) *bytes_returned = 0;
    if (!device_->Reachable()) return kErrDeviceNotConnected;
    const auto header = ParseKsProperty(property);
    if (!header) return kEPointer;
    if (emu::KsPropertyFrontEnd* set = device_->property_set()) {
      // A vendor driver's set is the filter's own; its nodes carry no extension unit.
      if (header->node) return kErrSetNotFound;
      const HResult hr = EmulatedFilterProperty(*set, *header, property, data, bytes_returned);
      return hr == kErrGenFailure && device_->Gone() ? kErrDeviceNotConnected : hr;
    }
    // A UVC function has no property sets of its own: only its extension units answer.
    if (!header->node) return kErrSetNotFound;
    const auto units = device_->uvc().Units();
    if (*header->node >= units.size()) return kErrNotFound;
    const emu::UvcUnit& unit = units[*header->node];
    if (unit.type != emu::UvcUnitType::kExtensionUnit || unit.guid != header->set.Bytes())
      return kErrSetNotFound;
    if ((header->flags & (kKsPropertySetSupport | kKsPropertyBasicSupport)) != 0) return kSOk;
    if (header->id > 0xFF) return kErrNotFound;
    const auto selector = static_cast<uint8_t>(header->id);
    bool ok = false;
    if ((header->flags & kKsPropertyGet) != 0) {
      ok = device_->uvc().GetCur(unit.id, selector, data);
    } else if ((header->flags & kKsPropertySet) != 0) {
      ok = device_->uvc().SetCur(unit.id, selector, data);
    } else {
      return kErrNotFound;
    }
    if (!ok) return device_->Gone() ? kErrDeviceNotConnected : kErrGenFailure;
    if (bytes_returned != nullptr) *bytes_returned = static_cast<uint32_t>(data.size());
    return kSOk;
  }

 private:
  const std::shared_ptr<const Attachment> device_;
};

class EmulatedKsTopology final : public KsRefCounted<KsTopology> {
 public:
  explicit EmulatedKsTopology(std::shared_ptr<const Attachment> device)
      : device_(std::move(device)) {}

  HResult NodeCount(uint32_t* count) override {
    if (count == nullptr) return kEPointer;
    if (const emu::KsPropertyFrontEnd* set = device_->property_set()) {
      *count = static_cast<uint32_t>(set->Nodes().size());
      return kSOk;
    }
    *count = static_cast<uint32_t>(device_->uvc().Units().size());
    return kSOk;
  }
  HResult NodeType(uint32_t node, Guid* type) override {
    if (const emu::KsPropertyFrontEnd* set = device_->property_set()) {
      if (type == nullptr) return kEPointer;
      if (node >= set->Nodes().size()) return kEUnexpected;
      *type = KsNodeTypeGuid(set->Nodes()[node]);
      return kSOk;
    }
    const auto units = device_->uvc().Units();
    if (type == nullptr) return kEPointer;
    if (node >= units.size()) return kEUnexpected;
    *type = port::NodeType(units[node].type);
    return kSOk;
  }

 private:
  const std::shared_ptr<const Attachment> device_;
};

class EmulatedKsFilter final : public KsRefCounted<KsFilter> {
 public:
  explicit EmulatedKsFilter(std::shared_ptr<const Attachment> device)
      : device_(std::move(device)) {}

  // Interface objects delete themselves on their last Release, as COM objects do.
  HResult QueryControl(KsControl** out) override {
    *out = new EmulatedKsControl(device_);
    return kSOk;
  }
  HResult QueryTopology(KsTopology** out) override {
    *out = new EmulatedKsTopology(device_);
    return kSOk;
  }
  HResult QueryName(std::u16string* name) override {
    const emu::KsPropertyFrontEnd* set = device_->property_set();
    *name = set != nullptr ? set->FriendlyName() : device_->uvc().FriendlyName();
    return kSOk;
  }

 private:
  const std::shared_ptr<const Attachment> device_;
};

std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());  // device paths are ASCII
}

}  // namespace

HResult EmulatedKsBackend::EnumerateCategory(const Guid& category,
                                             std::vector<KsMoniker>* devices) {
  devices->clear();
  for (const emu::DeviceRegistry::Entry& entry : registry_.Present()) {
    const std::string path = entry.device->DevicePath(entry.id);
    if (const emu::KsPropertyFrontEnd* set = entry.device->ks_property()) {
      if (KsCategoryGuid(set->Category()) == category)
        devices->push_back({set->FriendlyName(), Widen(path), path, entry.device->config().serial});
    } else if (entry.device->uvc() != nullptr && category == kCategoryVideoInput) {
      devices->push_back(
          {entry.device->uvc()->FriendlyName(), Widen(path), path, entry.device->config().serial});
    }
  }
  return devices->empty() ? kSFalse : kSOk;
}

HResult EmulatedKsBackend::BindFilter(const KsMoniker& device, KsFilter** out) {
  *out = nullptr;
  for (emu::DeviceRegistry::Entry& entry : registry_.Present()) {
    const bool filter = entry.device->uvc() != nullptr || entry.device->ks_property() != nullptr;
    if (filter && entry.device->DevicePath(entry.id) == device.key) {
      *out = new EmulatedKsFilter(
          std::make_shared<const Attachment>(registry_, entry.id, std::move(entry.device)));
      return kSOk;
    }
  }
  return kErrDeviceNotConnected;
}

}  // namespace port
