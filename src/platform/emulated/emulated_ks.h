// The KS port over the emulator: the video bridges plugged into a device registry are the video
// input category, each one a capture filter whose UVC units are its topology nodes (extension
// units have the device-specific node type). A node request on an extension unit becomes the
// UVC class request the Windows driver would send, as the Linux backend's UVCIOC_CTRL_QUERY.
// Vendor-video and BDA bridges are filters whose driver answers its property set on the filter
// itself; BDA bridges are listed as receivers.
#pragma once

#include <vector>

#include "emu/device_registry.h"
#include "platform/ks.h"

namespace port {

class EmulatedKsBackend final : public KsBackend {
 public:
  explicit EmulatedKsBackend(emu::DeviceRegistry& registry = emu::Registry())
      : registry_(registry) {}

  // The present bridges of the category in attach order: UVC and vendor-video bridges are
  // video input devices, BDA bridges receivers.
  HResult EnumerateCategory(const Guid& category, std::vector<KsMoniker>* devices) override;
  // A device that leaves afterwards fails every request of the filter's interfaces.
  HResult BindFilter(const KsMoniker& device, KsFilter** out) override;

 private:
  emu::DeviceRegistry& registry_;
};

}  // namespace port
