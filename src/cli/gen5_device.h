// What the generation-5 commands share: the addressed device, refused unless it is of
// generation 5, and its configuration block's whereabouts.
#pragma once

#include <optional>
#include <string_view>

#include "cli/command.h"
#include "cli/device_library.h"
#include "devlib/ovvidhidcls.h"

namespace cli {

// The device of --device N when it is a generation-5 chip; nullopt after a refusal (what: the
// thing asked for, e.g. "settings").
std::optional<DeviceInfo> Gen5Device(const Context& context, const LibraryConnection& library,
                                     std::string_view what);

// The message for a configuration that cannot be loaded.
inline constexpr std::string_view kNoConfiguration =
    "cannot read the device's configuration (the flash does not answer, or its boot "
    "configuration points to no configuration block)";

}  // namespace cli
