/*
 * Turns a job's request into a list of device indices and finds the reasons why several devices
 * cannot share one job. fwjob_JobDevices builds the list; the two conflict checks take such a list
 * and return the sentence to show, or nullopt when the devices agree. Boot sources are read from
 * the device with retries, and the last result per device is kept in an atomic table, from which
 * fwjob_LastBootSource answers without device access.
 */
#include "fwjob/job_targets.h"

#include <array>
#include <atomic>

#include "devlib/ovvidhidcls.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/job_request.h"
#include "platform/clock.h"
#include "platform/tick_timer.h"

namespace fwjob {

namespace {

// Between two tries of a read that failed: a device that is gone fails at once, and a loop
// without a pause would spin through the whole wait.
constexpr uint32_t kRetryPauseMs = 10;

// Both spans are matched by position; entries beyond the end of the shorter one are left out.
std::vector<int> Where(std::span<const int> devices, std::span<const FwBootSource> sources,
                       FwBootSource source) {
  std::vector<int> found;
  for (size_t i = 0; i < devices.size() && i < sources.size(); ++i)
    if (sources[i] == source) found.push_back(devices[i]);
  return found;
}

}  // namespace

std::string fwjob_DeviceList(std::span<const int> devices) {
  std::string text = devices.size() == 1 ? "device " : "devices ";
  for (size_t i = 0; i < devices.size(); ++i) {
    // Only the last separator is " and ": for 0, 2 and 5, i = 1 adds a comma and i = 2, where i +
    // 1 equals the size, adds " and ".
    if (i != 0) text += i + 1 == devices.size() ? " and " : ", ";
    text += std::to_string(devices[i]);
  }
  return text;
}

namespace {

// Per device, the last source read plus one: 0, as every slot starts, is "never read".
std::array<std::atomic<uint8_t>, devlib::kMaxDevices> g_lastBootSource{};

// Blocks the calling thread while reads keep failing, until kEepromRetryMs is reached; a device
// that offers no register read returns at once.
FwBootSource ReadBootSource(int index) {
  if (!devlib::DeviceOffers(index, devlib::DeviceOperation::kRegRead))
    return FwBootSource::kUnknown;
  port::TickTimer timer;
  while (true) {
    uint32_t value = 0;
    if (devlib::ovVidHidCls_Dev_RegRead(index, devlib::kRegBootSource, 1, &value) == devlib::S_OK)
      return (value & devlib::kBootFromFlash) != 0 ? FwBootSource::kFlash : FwBootSource::kEeprom;
    // Tested only after a failed read, so at least one read is made.
    if (timer.Reached(kEepromRetryMs)) return FwBootSource::kUnknown;
    port::Sleep(kRetryPauseMs);
  }
}

int Variant(int index) {
  devlib::DeviceAttributes attributes;
  // Attributes that cannot be read count as variant -1, so two such devices compare as equal.
  return devlib::ovVidHidCls_Dev_GetAttributes(index, &attributes) ? attributes.variant : -1;
}

}  // namespace

FwBootSource fwjob_ReadBootSource(int index) {
  const FwBootSource source = ReadBootSource(index);
  // An index outside the table is passed to the read but not remembered. A failed read is
  // remembered as kUnknown (2 + 1 = 3) and replaces a source found earlier.
  if (index >= 0 && index < devlib::kMaxDevices)
    g_lastBootSource[static_cast<size_t>(index)] = static_cast<uint8_t>(source) + 1;
  return source;
}

FwBootSource fwjob_LastBootSource(int index) {
  if (index < 0 || index >= devlib::kMaxDevices) return FwBootSource::kUnknown;
  // Loaded once, so that the test for 0 and the conversion below see the same value even if
  // another thread stores in between.
  const uint8_t last = g_lastBootSource[static_cast<size_t>(index)];
  return last == 0 ? FwBootSource::kUnknown : static_cast<FwBootSource>(last - 1);
}

bool fwjob_GenerationKnown(int index) {
  uint8_t gen = 0;
  return devlib::ovVidHidCls_GetDevRecordedChipGen(index, &gen) == 1;
}

// *refusal is written only when nullopt is returned. With no device attached, FW_ALL_DEVICES
// yields an empty list, not a refusal.
std::optional<std::vector<int>> fwjob_JobDevices(int requested, std::string* refusal) {
  const int count = devlib::ovVidHidCls_GetDevCount();
  if (requested != FW_ALL_DEVICES) {
    if (requested >= 0 && requested < count) return std::vector<int>{requested};
    *refusal = "USB Device " + std::to_string(requested) + " Not Found!";
    return std::nullopt;
  }
  if (const int unused = devlib::ovVidHidCls_GetUnusedDevCount(); unused > 0) {
    *refusal = std::to_string(count + unused) + " USB devices are attached, " +
               std::to_string(count) + " can be served at once: " + std::to_string(unused) +
               " would be left out. Attach fewer devices!";
    return std::nullopt;
  }
  std::vector<int> devices;
  for (int i = 0; i < count; ++i)
    devices.push_back(i);
  // One table holds one kind of device; video devices may still answer on different units.
  std::vector<int> others;
  // Device 0 is the reference, so the comparison starts at 1 and does nothing for fewer than two
  // devices.
  for (int i = 1; i < count; ++i)
    if (Variant(i) != Variant(0)) others.push_back(i);
  if (!others.empty()) {
    *refusal = "The USB devices cannot take one job: " + fwjob_DeviceList(others) +
               (others.size() == 1 ? " uses" : " use") + " another extension unit than device 0!";
    return std::nullopt;
  }
  return devices;
}

std::optional<std::string> fwjob_BootSourceConflict(std::span<const int> devices,
                                                    std::span<const FwBootSource> sources) {
  const std::vector<int> eeprom = Where(devices, sources, FwBootSource::kEeprom);
  const std::vector<int> flash = Where(devices, sources, FwBootSource::kFlash);
  // Both sides must be present for a conflict: EEPROM, flash and unknown for devices 0, 1 and 2
  // name device 0 against device 1 and leave device 2 out.
  if (eeprom.empty() || flash.empty()) return std::nullopt;
  return "The USB devices cannot take one job: " + fwjob_DeviceList(eeprom) +
         (eeprom.size() == 1 ? " boots" : " boot") + " from EEPROM, " + fwjob_DeviceList(flash) +
         " from SPI flash!";
}

std::optional<std::string> fwjob_DeviceBlockConflict(std::span<const int> devices) {
  std::vector<int> others;
  // The first device sets the expected block size. An empty list never enters the loop, so front()
  // is not called on it.
  for (const int index : devices) {
    if (devlib::ovVidHidCls_GetDeviceBlockSize(index) !=
        devlib::ovVidHidCls_GetDeviceBlockSize(devices.front())) {
      others.push_back(index);
    }
  }
  if (others.empty()) return std::nullopt;
  return "The USB devices cannot take one job: " + fwjob_DeviceList(others) +
         (others.size() == 1 ? " needs" : " need") + " another device block than device " +
         std::to_string(devices.front()) + "!";
}

}  // namespace fwjob
