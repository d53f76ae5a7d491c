#include "cli/job_history.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "cli/device_library.h"
#include "cli/utf16.h"
#include "devlib/core/library_state.h"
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

const char* MemoryName(FwBootSource source) {
  switch (source) {
    case FwBootSource::kEeprom:
      return "eeprom";
    case FwBootSource::kFlash:
      return "flash";
    default:
      return "";
  }
}

#endif

}  // namespace

std::vector<DeviceSnapshot> SnapshotDevices() {
  std::vector<DeviceSnapshot> devices;
  for (int i = 0; i < devlib::ovVidHidCls_GetDevCount(); ++i) {
    DeviceSnapshot device;
    device.index = i;
    const DeviceInfo info = DescribeDevice(i);
    device.kind = DeviceKindName(info.kind);
    device.variant = info.variant;
    device.gen = info.gen;
    const DeviceIds ids = GetDeviceIds(i);
    device.vid = ids.vid;
    device.pid = ids.pid;
    if (const devlib::DeviceEntry* slot = devlib::DeviceSlot(i)) {
      const std::u16string_view path(slot->DevicePath.data());
      device.path = Utf8FromUtf16(path.substr(0, path.find(u'\0')));
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

void RecordJob(const Context& context, const JobDescription& job, const JobOutcome& outcome,
               const std::vector<DeviceSnapshot>& devices) {
#ifdef PELIROW_HAS_HISTORY
  history::JobRecord common;
  common.time = UtcNow();
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) common.station = host;
  common.version = PELIROW_VERSION;
  common.job = job.name;
  common.options = CommandLine(context.options);
  common.durationMs = outcome.ms;
  if (!job.file.empty()) {
    common.file = job.file;
    std::string ignored;
    if (const auto bytes = port::ReadInputFile(job.file, kLargestImage, "", &ignored)) {
      common.fileSize = bytes->size();
      common.fileCrc = fwjob_Crc32(0, bytes->data(), static_cast<uint32_t>(bytes->size()));
    }
  }

  std::string error;
  const std::filesystem::path path = context.options.history.empty()
                                         ? history::DefaultHistoryPath()
                                         : std::filesystem::path(context.options.history);
  const auto store = history::OpenLocalHistory(path, &error);
  for (const FwDeviceResult& result : outcome.devices) {
    if (!store) break;
    history::JobRecord record = common;
    record.device = result.index;
    for (const DeviceSnapshot& device : devices) {
      if (device.index != result.index) continue;
      record.path = device.path;
      record.kind = device.kind;
      record.variant = device.variant;
      record.vid = device.vid;
      record.pid = device.pid;
      record.gen = device.gen;
    }
    record.memory =
        job.memory.empty() ? MemoryName(fwjob_LastBootSource(result.index)) : job.memory;
    record.verdict = result.Validated() ? "PASS" : "NG";  // as the device's own line says
    record.status = fwjob_DeviceStatus(result);
    if (!store->Append(record, &error)) break;
  }
  if (!store || !error.empty())
    context.err << "pelirow: warning: the job is not in the history: " << error << '\n';
#else
  (void)context;
  (void)job;
  (void)outcome;
  (void)devices;
#endif
}

}  // namespace cli
