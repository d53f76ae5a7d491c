// Boot downloads on an emulated HID bridge under the usb-fs timing (1 ms per transfer): a 4 KiB
// EEPROM download (layout 1) and a 64 KiB SPI flash download. Counters: device_ms, the virtual
// clock time the device needs for one job; host_cpu_ms, the host CPU time per job; and
// device_per_host, their ratio (how much device time one ms of host work stands for). The gang
// form runs either job on 1, 4 and 24 bridges at once, each on a port of its own or all on one
// shared full-speed bus, and compares its device time with one bridge's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/crc32.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_run.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/workers.h"
#include "platform/emulated/emulation_session.h"

namespace {

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A checksummed image of size bytes in the job state, as a start operation leaves it.
void LoadImage(size_t size, uint8_t layout) {
  fwjob::FwJobState& s = fwjob::g_fwJobState;
  s.image.fill(0);
  for (size_t i = 4; i < size; ++i)
    s.image[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  const uint32_t crc = fwjob::fwjob_Crc32(0, s.image.data() + 4, size - 4);
  for (int i = 0; i < 4; ++i)
    s.image[i] = static_cast<uint8_t>(crc >> (8 * i));
  s.imageSize = static_cast<int32_t>(size);
  s.layout = layout;
  s.deviceSetting = 1;
  s.g_device = 1;
  s.notifyWnd = nullptr;  // progress dropped: the cost measured is the job's own
}

void RunDownload(benchmark::State& state, const std::string& device, fwjob::FwWorkerFn worker,
                 size_t size, uint8_t layout) {
  std::string error;
  const std::string device_strings[] = {device};
  std::unique_ptr<port::EmulationSession> session =
      port::EmulationSession::Start(device_strings, &error);
  if (!session) return state.SkipWithError(error.c_str());
  if (devlib::ovVidHidCls_Init() != 1) {
    session->Finish(nullptr);
    return state.SkipWithError("no device found");
  }
  // The job lifts the write protection around a download.
  uint32_t gpio = 0;
  devlib::ovVidHidCls_RegWrite(0x80, 1, &gpio);

  uint64_t deviceUs = 0;
  double cpuMs = 0;
  uint64_t runs = 0;
  for (auto _ : state) {
    LoadImage(size, layout);
    const uint64_t before = session->clock()->ElapsedUs();
    const double cpuBefore = CpuMs();
    worker();
    cpuMs += CpuMs() - cpuBefore;
    deviceUs += session->clock()->ElapsedUs() - before;
    ++runs;
  }
  devlib::ovVidHidCls_UnInit();
  session->Finish(nullptr);
  fwjob::ResetFwJobStateForTest();
  if (runs == 0) return;
  const double deviceMs = static_cast<double>(deviceUs) / 1e3 / static_cast<double>(runs);
  const double hostMs = cpuMs / static_cast<double>(runs);
  state.counters["device_ms"] = deviceMs;
  state.counters["host_cpu_ms"] = hostMs;
  state.counters["device_per_host"] = hostMs > 0 ? deviceMs / hostMs : 0;
  state.SetBytesProcessed(static_cast<int64_t>(runs * size));
}

void BM_EepromDownload4KiB(benchmark::State& state) {
  RunDownload(state, "hid,eeprom=4k,timing=usb-fs", &fwjob::BootDownloadEepromWorker, 4096, 1);
}

void BM_FlashDownload64KiB(benchmark::State& state) {
  // Layout 9 sets no size limit; the erasing flash download needs no layout.
  RunDownload(state, "hid,boot=flash,timing=usb-fs", &fwjob::BootDownloadFlashWorker, 65536, 9);
}

// One gang: how many bridges, which boot memory, and whether they share one bus.
struct Gang {
  size_t count;
  bool flash;
  bool shared_bus;
};

struct GangCost {
  double device_ms = -1;  // virtual clock time of the whole job
  double cpu_ms = 0;      // host CPU time of the whole job
};

// One whole job (lift, download, validate, restore on every bridge) on a gang.
GangCost RunGang(const Gang& gang, std::string* error) {
  std::string device = gang.flash ? "hid,boot=flash,timing=usb-fs" : "hid,eeprom=4k,timing=usb-fs";
  if (gang.shared_bus) device += ",bus=hub";
  const std::vector<std::string> devices(gang.count, device);
  std::unique_ptr<port::EmulationSession> session = port::EmulationSession::Start(devices, error);
  if (!session) return {};
  GangCost cost;
  if (devlib::ovVidHidCls_Init() == 1 &&
      devlib::ovVidHidCls_GetDevCount() == static_cast<int>(gang.count)) {
    gang.flash ? LoadImage(65536, 9) : LoadImage(4096, 1);
    fwjob::FwJobPlan plan;
    for (size_t i = 0; i < gang.count; ++i) {
      plan.targets.push_back({static_cast<int>(i), gang.flash
                                                       ? fwjob::FwWorker::BootDownloadFlash
                                                       : fwjob::FwWorker::BootDownloadEeprom});
    }
    plan.liftWriteProtect = true;
    const uint64_t before = session->clock()->ElapsedUs();
    const double cpuBefore = CpuMs();
    fwjob::fwjob_RunJob(plan);
    cost.cpu_ms = CpuMs() - cpuBefore;
    cost.device_ms = static_cast<double>(session->clock()->ElapsedUs() - before) / 1e3;
  } else {
    *error = "the bridges were not all found";
  }
  devlib::ovVidHidCls_UnInit();
  session->Finish(nullptr);
  fwjob::ResetFwJobStateForTest();
  return cost;
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Arguments: bridges, 1 for the 64 KiB flash job (else the 4 KiB EEPROM one), 1 for one shared
// bus (else a port each). gang_per_device is the gang's device time over one bridge's on its own
// port; bus_limit_ratio, on a shared bus, over the least the bus's frames allow (one bridge's
// time for every 10 bridges).
void BM_GangDownload(benchmark::State& state) {
  const Gang gang{static_cast<size_t>(state.range(0)), state.range(1) != 0, state.range(2) != 0};
  std::string error;
  const GangCost one = RunGang({1, gang.flash, false}, &error);
  GangCost total{0, 0};
  int64_t runs = 0;
  for (auto _ : state) {
    const GangCost cost = RunGang(gang, &error);
    if (cost.device_ms < 0) return state.SkipWithError(error.c_str());
    total.device_ms += cost.device_ms;
    total.cpu_ms += cost.cpu_ms;
    ++runs;
  }
  if (runs == 0 || one.device_ms <= 0) return;
  const double deviceMs = total.device_ms / static_cast<double>(runs);
  state.counters["device_ms"] = deviceMs;
  state.counters["gang_per_device"] = deviceMs / one.device_ms;
  if (gang.shared_bus) {
    const double limit = one.device_ms * std::max(1.0, static_cast<double>(gang.count) / 10.0);
    state.counters["bus_limit_ratio"] = deviceMs / limit;
  }
  state.counters["host_cpu_ms_per_bridge"] =
      total.cpu_ms / static_cast<double>(runs) / static_cast<double>(gang.count);
  state.counters["peak_rss_mib"] = PeakRssMiB();
}

BENCHMARK(BM_EepromDownload4KiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlashDownload64KiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GangDownload)
    ->ArgNames({"bridges", "flash", "shared_bus"})
    ->ArgsProduct({{1, 4, 24}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
