// The `--emulate DEVICE` description: a transport word, then comma-separated settings, e.g.
// "hid,boot=flash,eeprom=8k,state=dev".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emu/device_config.h"

namespace emu {

// Every setting is checked; an unknown, repeated or malformed one, or one that does not apply to
// the transport, gives nullopt and a message naming it in *error.
std::optional<DeviceConfig> ParseDeviceString(std::string_view device_string, std::string* error);

// "hid", "uvc", "uvc-vx", "uvc-zekta", "vendor", "bda".
const char* TransportName(Transport transport);

}  // namespace emu
