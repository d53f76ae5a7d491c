#include "cli/job_history.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "cli/device_library.h"
#include "cli/utf16.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/crc32.h"
#include "fwjob/job_targets.h"
#include "fwjob/progress_view.h"
#include "platform/file_io.h"

#ifdef PELIROW_HAS_HISTORY
#include <unistd.h>

#include "history/history_store.h"
#endif

namespace cli {
namespace {

#ifdef PELIROW_HAS_HISTORY

// The largest image any job reads; a larger file is no image of this tool.
constexpr size_t kLargestImage = 256 * 1024;

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return text;
}

std::string CommandLine(const GlobalOptions& options) {
  std::string line;
  for (const std::string& arg : options.arguments)
    line += (line.empty() ? "" : " ") + arg;
  return line;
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

#endif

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
    device.path = Utf8FromUtf16(identity.path);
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

#ifdef PELIROW_HAS_HISTORY
namespace {

history::JobRecord CommonRecord(const Context& context, const JobDescription& job, int64_t ms) {
  history::JobRecord common;
  common.time = UtcNow();
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) common.station = host;
  common.version = PELIROW_VERSION;
  common.job = job.name;
  common.options = CommandLine(context.options);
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

// Appends the records; a store that cannot keep them is a warning.
void Keep(const Context& context, const std::vector<history::JobRecord>& records) {
  std::string error;
  const std::filesystem::path path = context.options.history.empty()
                                         ? history::DefaultHistoryPath()
                                         : std::filesystem::path(context.options.history);
  const auto store = history::OpenLocalHistory(path, &error);
  for (const history::JobRecord& record : records) {
    if (!store || !store->Append(record, &error)) break;
  }
  if (!store || !error.empty())
    context.err << "pelirow: warning: the job is not in the history: " << error << '\n';
}

}  // namespace
#endif

void RecordJob(const Context& context, const JobDescription& job, const JobOutcome& outcome,
               const std::vector<DeviceSnapshot>& devices) {
#ifdef PELIROW_HAS_HISTORY
  const history::JobRecord common = CommonRecord(context, job, outcome.ms);
  std::vector<history::JobRecord> records;
  for (const fwjob::FwDeviceResult& result : outcome.devices) {
    history::JobRecord& record = records.emplace_back(common);
    record.device = result.index;
    for (const DeviceSnapshot& device : devices) {
      if (device.index == result.index) Describe(device, &record);
    }
    record.memory =
        job.memory.empty() ? MemoryName(fwjob::fwjob_LastBootSource(result.index)) : job.memory;
    record.verdict = result.Validated() ? "PASS" : "NG";  // as the device's own line says
    record.status = fwjob::fwjob_DeviceStatus(result);
  }
  Keep(context, records);
#else
  (void)context;
  (void)job;
  (void)outcome;
  (void)devices;
#endif
}

MemoryChange::MemoryChange(const Context& context, JobDescription job, int index)
    : context_(context),
      job_(std::move(job)),
      index_(index),
      device_(SnapshotDevice(index)),
      reported_(context.reported.size()) {}

int MemoryChange::Done(int status) {
#ifdef PELIROW_HAS_HISTORY
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started_)
                      .count();
  history::JobRecord record = CommonRecord(context_, job_, ms);
  Describe(device_, &record);
  record.memory =
      job_.memory.empty() ? MemoryName(fwjob::fwjob_LastBootSource(index_)) : job_.memory;
  record.verdict = status == kExitOk ? "PASS" : "NG";
  if (status == kExitOk) {
    record.status = "PASS";
  } else {
    for (size_t i = reported_; i < context_.reported.size(); ++i)
      record.status += (record.status.empty() ? "" : "; ") + context_.reported[i];
  }
  Keep(context_, {record});
#endif
  return status;
}

}  // namespace cli
