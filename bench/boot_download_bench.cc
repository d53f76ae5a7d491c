// Boot downloads on an emulated HID bridge under the usb-fs timing (1 ms per transfer): a 4 KiB
// EEPROM download (layout 1) and a 64 KiB SPI flash download. Counters: device_ms, the virtual
// clock time the device needs for one job; host_cpu_ms, the host CPU time per job; and
// device_per_host, their ratio (how much device time one ms of host work stands for). The gang
// form runs the 4 KiB EEPROM job on 1, 4 and 24 bridges and adds gang_per_device, its device
// time over a one-bridge job's.
#include <benchmark/benchmark.h>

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

// Device time of one whole job (lift, download, restore on every bridge) on count bridges.
double GangDeviceMs(size_t count, std::string* error) {
  const std::vector<std::string> devices(count, "hid,eeprom=4k,timing=usb-fs");
  std::unique_ptr<port::EmulationSession> session = port::EmulationSession::Start(devices, error);
  if (!session) return -1;
  double ms = -1;
  if (devlib::ovVidHidCls_Init() == 1 &&
      devlib::ovVidHidCls_GetDevCount() == static_cast<int>(count)) {
    LoadImage(4096, 1);
    fwjob::FwJobPlan plan;
    for (size_t i = 0; i < count; ++i)
      plan.targets.push_back({static_cast<int>(i), fwjob::FwWorker::BootDownloadEeprom});
    plan.liftWriteProtect = true;
    const uint64_t before = session->clock()->ElapsedUs();
    fwjob::fwjob_RunJob(plan);
    ms = static_cast<double>(session->clock()->ElapsedUs() - before) / 1e3;
  } else {
    *error = "the bridges were not all found";
  }
  devlib::ovVidHidCls_UnInit();
  session->Finish(nullptr);
  fwjob::ResetFwJobStateForTest();
  return ms;
}

void BM_EepromGangDownload4KiB(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::string error;
  const double one = GangDeviceMs(1, &error);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double ms = GangDeviceMs(count, &error);
    if (ms < 0) return state.SkipWithError(error.c_str());
    total += ms;
    ++runs;
  }
  if (runs == 0 || one <= 0) return;
  state.counters["device_ms"] = total / static_cast<double>(runs);
  state.counters["gang_per_device"] = total / static_cast<double>(runs) / one;
}

BENCHMARK(BM_EepromDownload4KiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlashDownload64KiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EepromGangDownload4KiB)
    ->Arg(1)
    ->Arg(4)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
