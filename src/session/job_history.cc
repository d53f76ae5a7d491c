#include "session/job_history.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "devlib/ovvidhidcls.h"
#include "fwjob/crc32.h"
#include "fwjob/job_targets.h"
#include "fwjob/progress_view.h"
#include "platform/file_io.h"
#include "platform/utf8.h"

namespace session {
namespace {

// The largest image any job reads; a larger file is no image of this tool.
constexpr size_t kLargestImage = 256 * 1024;

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return text;
}

std::string Station() {
#ifdef _WIN32
  // The computer's NetBIOS name, as GetComputerName gives it; windows.h would clash with the
  // device library's status codes.
  const char* name = std::getenv("COMPUTERNAME");
  return name != nullptr ? std::string(name) : std::string();
#else
  char host[256] = {};
  return gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
#endif
}

const char* MemoryName(fwjob::FwBootSource source) {
  switch (source) {
    case fwjob::FwBootSource::kEeprom:
      return "eeprom";
    case fwjob::FwBootSource::kFlash:
      return "flash";
    default:
      return "";
  }
}

std::string MemoryOf(const JobDescription& job, int index) {
  return job.memory.empty() ? MemoryName(fwjob::fwjob_LastBootSource(index)) : job.memory;
}

history::JobRecord CommonRecord(const JobDescription& job, int64_t ms) {
  history::JobRecord common;
  common.time = UtcNow();
  common.station = Station();
  common.version = PELIROW_VERSION;
  common.job = job.name;
  common.options = job.options;
  common.durationMs = ms;
  if (!job.file.empty()) {
    common.file = job.file;
    std::string ignored;
    if (const auto bytes = port::ReadInputFile(job.file, kLargestImage, "", &ignored)) {
      common.fileSize = bytes->size();
      common.fileCrc = fwjob::fwjob_Crc32(0, bytes->data(), static_cast<uint32_t>(bytes->size()));
    }
  }
  return common;
}

void Describe(const DeviceSnapshot& device, history::JobRecord* record) {
  record->device = device.index;
  record->path = device.path;
  record->serial = device.serial;
  record->kind = device.kind;
  record->variant = device.variant;
  record->vid = device.vid;
  record->pid = device.pid;
  record->gen = device.gen;
}

}  // namespace

DeviceSnapshot SnapshotDevice(int index) {
  DeviceSnapshot device;
  device.index = index;
  if (devlib::DeviceAttributes attributes;
      devlib::ovVidHidCls_Dev_GetAttributes(index, &attributes)) {
    device.kind = devlib::DeviceKindName(attributes.kind);
    device.variant = attributes.variant;
    device.gen = attributes.gen;
    device.vid = attributes.vid;
    device.pid = attributes.pid;
  }
  if (devlib::DeviceIdentity identity; devlib::ovVidHidCls_Dev_GetIdentity(index, &identity)) {
    device.path = port::Utf8FromUtf16(identity.path);
    device.serial = std::move(identity.serial);
  }
  return device;
}

std::vector<DeviceSnapshot> SnapshotDevices() {
  std::vector<DeviceSnapshot> devices;
  for (int i = 0; i < devlib::ovVidHidCls_GetDevCount(); ++i)
    devices.push_back(SnapshotDevice(i));
  return devices;
}

std::vector<history::JobRecord> JobRecords(const JobDescription& job,
                                           const std::vector<fwjob::FwDeviceResult>& results,
                                           int64_t ms, const std::vector<DeviceSnapshot>& devices) {
  const history::JobRecord common = CommonRecord(job, ms);
  std::vector<history::JobRecord> records;
  for (const fwjob::FwDeviceResult& result : results) {
    history::JobRecord& record = records.emplace_back(common);
    record.device = result.index;
    for (const DeviceSnapshot& device : devices) {
      if (device.index == result.index) Describe(device, &record);
    }
    record.memory = MemoryOf(job, result.index);
    record.verdict = result.Validated() ? "PASS" : "NG";  // as the device's own line says
    record.status = fwjob::fwjob_DeviceStatus(result);
  }
  return records;
}

history::JobRecord ChangeRecord(const JobDescription& job, const DeviceSnapshot& device, int64_t ms,
                                bool passed, const std::string& status) {
  history::JobRecord record = CommonRecord(job, ms);
  Describe(device, &record);
  record.memory = MemoryOf(job, device.index);
  record.verdict = passed ? "PASS" : "NG";
  record.status = status;
  return record;
}

std::optional<std::string> JobHistory::Keep(const std::vector<history::JobRecord>& records) const {
  if (records.empty()) return std::nullopt;
  std::string error;
  if (history::KeepLocally(where_, records, &error)) return std::nullopt;
  return "the job is not in the history: " + error;
}

std::optional<std::string> JobHistory::Forward() const {
  std::string error;
  if (history::ForwardToServer(where_, &error)) return std::nullopt;
  return "the history server is not reached: " + error +
         "; the records stay on this station until a later job sends them";
}

}  // namespace session
