// Which devices a job is for, and whether they can all take it: a gang is refused before anything
// is written when its devices would need different jobs or when a device found would be left out
// without a word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fwjob {

enum class FwBootSource : uint8_t { kEeprom, kFlash, kUnknown };

// Register 0x05 bit 7 of the device, read again while it fails, for up to 3000 ms. Unknown
// when it could not be read (or the device's transport reads no registers).
FwBootSource fwjob_ReadBootSource(int index);
// What the last fwjob_ReadBootSource of the device found, without asking it again.
FwBootSource fwjob_LastBootSource(int index);

// Whether initialisation read the device's chip generation.
bool fwjob_GenerationKnown(int index);

// The devices of a job: `requested` alone, or every device of the table for FW_ALL_DEVICES.
// nullopt, with the refusal in *refusal, when the requested device is not attached, when
// devices were found that the table could not hold, or when the devices answer on different
// extension units.
std::optional<std::vector<int>> fwjob_JobDevices(int requested, std::string* refusal);

// The refusal when known boot sources differ (unknown ones take no side).
std::optional<std::string> fwjob_BootSourceConflict(std::span<const int> devices,
                                                    std::span<const FwBootSource> sources);

// The refusal when the devices need different device blocks in a combined image.
std::optional<std::string> fwjob_DeviceBlockConflict(std::span<const int> devices);

// "device 3" or "devices 0, 2 and 5".
std::string fwjob_DeviceList(std::span<const int> devices);

}  // namespace fwjob
