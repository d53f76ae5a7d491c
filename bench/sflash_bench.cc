// Device transfers of the SPI flash driver on an emulated HID bridge, against the fewest that
// 32-byte SPI steps allow: writing 64 KiB through sflash_Update (read, erase and program of every
// sector, with its status polls) and reading 64 KiB with sflash_Read. Counter vs_fewest is the
// ratio; 1.0 would be no overhead at all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/storage/sflash.h"
#include "platform/emulated/emulation_session.h"

namespace {

constexpr uint32_t kBytes = 64 * 1024;
// A step carries at most 32 data bytes, and on a HID bridge costs two reports: the command, then
// the data going out or coming back.
constexpr double kFewestTransfers = 2.0 * kBytes / 32;

// One emulated bridge with the library open on it, for the life of a benchmark.
class Bridge {
 public:
  explicit Bridge(benchmark::State& state) {
    std::string error;
    const std::string device_strings[] = {"hid,boot=flash"};
    session_ = port::EmulationSession::Start(device_strings, &error);
    if (!session_) {
      state.SkipWithError(error.c_str());
    } else if (devlib::ovVidHidCls_Init() != 1) {
      state.SkipWithError("no device found");
    }
  }
  ~Bridge() {
    devlib::ovVidHidCls_UnInit();
    if (session_) session_->Finish(nullptr);
  }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  uint64_t Transfers() const { return session_ ? session_->devices()[0]->TransferCount() : 0; }

 private:
  std::unique_ptr<port::EmulationSession> session_;
};

template <typename Operation>
void CountTransfers(benchmark::State& state, Operation operation) {
  Bridge bridge(state);
  uint64_t transfers = 0;
  uint64_t runs = 0;
  for (auto _ : state) {
    const uint64_t before = bridge.Transfers();
    if (!operation()) {
      state.SkipWithError("the flash operation failed");
      break;
    }
    transfers += bridge.Transfers() - before;
    ++runs;
  }
  if (runs == 0) return;
  const double per_run = static_cast<double>(transfers) / static_cast<double>(runs);
  state.counters["transfers"] = per_run;
  state.counters["vs_fewest"] = per_run / kFewestTransfers;
  state.SetBytesProcessed(static_cast<int64_t>(runs * kBytes));
}

void BM_Update64KiB(benchmark::State& state) {
  std::vector<uint8_t> data(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i)
    data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  CountTransfers(state, [&] { return devlib::sflash_Update(0, 0, kBytes, data.data()) == 1; });
}

void BM_Read64KiB(benchmark::State& state) {
  std::vector<uint8_t> out(kBytes);
  CountTransfers(state, [&] { return devlib::sflash_Read(0, 0, kBytes, out.data()) == 1; });
}

BENCHMARK(BM_Update64KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read64KiB)->Unit(benchmark::kMillisecond);

}  // namespace
