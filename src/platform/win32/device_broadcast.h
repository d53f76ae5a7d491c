// What the device-change monitor's hidden window makes of WM_DEVICECHANGE.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/device_events.h"

namespace port::win32 {

// The monitor's message-only window class, so a test can find the window and send it messages.
inline constexpr wchar_t kDeviceWatchWindowClass[] = L"PelirowDeviceWatch";

// Arrivals and removals of HID, video capture and BDA receiver interfaces, as subsystems "hid",
// "video" and "bda" with the interface path as node; nullopt for other events, other kinds of
// broadcast, other interface classes and a broadcast without a path.
std::optional<DeviceChange> DeviceChangeFromBroadcast(WPARAM event, LPARAM data);

// The interface classes the monitor registers for.
const GUID& HidInterfaceClass();
const GUID& VideoInterfaceClass();
const GUID& BdaReceiverInterfaceClass();

}  // namespace port::win32
