// The host's cost of one register read through the public entry point, on an emulated HID bridge
// whose latency is only virtual time (no real waiting): as a ratio to one bare port call on the
// same device (counter vs_port_call; the read itself is four transfers, so about 4 is the floor),
// and the heap allocations per read on the host side and inside the emulated device.
//
// This file replaces the global operator new and delete of the whole pelirow_bench binary with
// counting versions that forward to malloc and free. There can be only one replacement per
// binary: no other bench file may define them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devlib/base/library_mutex.h"
#include "devlib/base/status.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/transport/hiddev.h"
#include "devlib/transport/hidreg.h"
#include "platform/emulated/emulation_session.h"
#include "platform/hid.h"
#include "platform/named_mutex.h"

namespace {

// --- Counting allocator ---

std::atomic<uint64_t> g_host_allocations{0};
std::atomic<uint64_t> g_device_allocations{0};
// Above 0 while this thread runs inside the emulated device (below the HID port).
thread_local int t_in_device = 0;

void CountAllocation() {
  (t_in_device > 0 ? g_device_allocations : g_host_allocations)
      .fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
  CountAllocation();
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  CountAllocation();
  const auto alignment = static_cast<std::size_t>(align);
  const std::size_t rounded =
      (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
}

// Out of line: inlined into a delete expression, free() would look mismatched to the compiler.
[[gnu::noinline]] void Deallocate(void* p) {
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
  Deallocate(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Deallocate(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Deallocate(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Deallocate(p);
}

namespace {

// --- A HID layer that marks everything below it as the device's side ---

class DeviceScope {
 public:
  DeviceScope() { ++t_in_device; }
  ~DeviceScope() { --t_in_device; }
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;
};

class MeteredDevice final : public port::HidDevice {
 public:
  explicit MeteredDevice(std::unique_ptr<port::HidDevice> inner) : inner_(std::move(inner)) {}
  ~MeteredDevice() override {
    DeviceScope device;
    inner_.reset();
  }
  bool GetAttributes(port::HidAttributes& attributes) override {
    DeviceScope device;
    return inner_->GetAttributes(attributes);
  }
  bool GetCapabilities(port::HidCapabilities& caps) override {
    DeviceScope device;
    return inner_->GetCapabilities(caps);
  }
  bool SetFeature(std::span<const uint8_t> report) override {
    DeviceScope device;
    return inner_->SetFeature(report);
  }
  bool GetFeature(std::span<uint8_t> report) override {
    DeviceScope device;
    return inner_->GetFeature(report);
  }

 private:
  std::unique_ptr<port::HidDevice> inner_;
};

class MeteredBackend final : public port::HidBackend {
 public:
  explicit MeteredBackend(port::HidBackend& inner) : inner_(inner) {}
  std::vector<std::string> Enumerate() override {
    DeviceScope device;
    return inner_.Enumerate();
  }
  std::unique_ptr<port::HidDevice> Open(std::string_view path, port::HidOpenFlags flags) override {
    std::unique_ptr<port::HidDevice> device;
    {
      DeviceScope scope;
      device = inner_.Open(path, flags);
    }
    if (!device) return nullptr;
    return std::make_unique<MeteredDevice>(std::move(device));
  }

 private:
  port::HidBackend& inner_;
};

// --- The bridge ---

enum class Mutex { kPrivate, kNamed };

// One emulated HID bridge (timing fast: 10 us of virtual time per transfer, no real waiting) with
// the library open on it, for the life of a benchmark. The library mutex is the process's own,
// as under --emulate, or the machine-wide named one that real devices run with; the previous one
// is put back afterwards, so other benchmarks see no change.
class Bridge {
 public:
  Bridge(benchmark::State& state, Mutex mutex, bool metered) {
    saved_mutex_ = devlib::ReplaceLibraryMutexForTest(
        port::CreateNamedMutex(mutex == Mutex::kNamed ? devlib::kLibraryMutexName : ""));
    std::string error;
    const std::string device_strings[] = {"hid"};
    session_ = port::EmulationSession::Start(device_strings, &error);
    if (!session_) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (metered) {
      emulated_ = &port::CurrentHidBackend();
      meter_ = std::make_unique<MeteredBackend>(*emulated_);
      port::InstallHidBackend(meter_.get());
    }
    if (devlib::ovVidHidCls_Init() != 1) state.SkipWithError("no device found");
  }
  ~Bridge() {
    devlib::ovVidHidCls_UnInit();
    if (meter_) port::InstallHidBackend(emulated_);
    if (session_) session_->Finish(nullptr);
    devlib::ReplaceLibraryMutexForTest(std::move(saved_mutex_));
  }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The library's own open handle of device 0.
  port::HidDevice* Device() const {
    return port::HidDeviceFromHandle(devlib::g_hid_handle_set.Handle[0]);
  }
  uint64_t Transfers() const { return session_ ? session_->devices()[0]->TransferCount() : 0; }

 private:
  std::unique_ptr<port::NamedMutex> saved_mutex_;
  std::unique_ptr<port::EmulationSession> session_;
  port::HidBackend* emulated_ = nullptr;
  std::unique_ptr<MeteredBackend> meter_;
};

constexpr uint16_t kRegister = 0x0A;  // the chip version

bool PortGetFeature(port::HidDevice* device) {
  std::array<uint8_t, 41> report{0x93};
  const bool ok = device->GetFeature(report);
  benchmark::DoNotOptimize(report);
  return ok;
}

bool RegRead() {
  uint32_t value = 0;
  const bool ok = devlib::ovVidHidCls_Dev_RegRead(0, kRegister, 1, &value) == devlib::S_OK;
  benchmark::DoNotOptimize(value);
  return ok;
}

// Nanoseconds of one bare port call: the best of a few timed batches.
double PortCallNs(port::HidDevice* device) {
  constexpr int kBatch = 20000;
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i)
      PortGetFeature(device);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double ns = took.count() / kBatch;
    if (round == 0 || ns < best) best = ns;
  }
  return best;
}

void BM_PortGetFeature(benchmark::State& state) {
  Bridge bridge(state, Mutex::kPrivate, false);
  if (state.error_occurred()) return;
  port::HidDevice* device = bridge.Device();
  for (auto _ : state) {
    if (!PortGetFeature(device)) {
      state.SkipWithError("the get-feature failed");
      break;
    }
  }
}

// Runs read in the benchmark loop and reports its time against one bare port call.
template <typename Read>
void AgainstPortCall(benchmark::State& state, const Bridge& bridge, Read read) {
  const double port_ns = PortCallNs(bridge.Device());
  const uint64_t transfers_before = bridge.Transfers();
  uint64_t reads = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!read()) {
      state.SkipWithError("the register read failed");
      break;
    }
    ++reads;
  }
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  if (reads == 0) return;
  const double read_ns = took.count() / static_cast<double>(reads);
  state.counters["port_call_ns"] = port_ns;
  state.counters["vs_port_call"] = read_ns / port_ns;
  state.counters["transfers"] =
      static_cast<double>(bridge.Transfers() - transfers_before) / static_cast<double>(reads);
}

// The public entry point: slot check, library mutex, dispatch, transport.
void BM_RegRead(benchmark::State& state) {
  Bridge bridge(state, static_cast<Mutex>(state.range(0)), false);
  if (state.error_occurred()) return;
  AgainstPortCall(state, bridge, RegRead);
}

// The HID transport alone, without the entry point around it: what the mutex costs shows as the
// difference to BM_RegRead.
void BM_TransportRegRead(benchmark::State& state) {
  Bridge bridge(state, Mutex::kPrivate, false);
  if (state.error_occurred()) return;
  void* handle = devlib::g_hid_handle_set.Handle[0];
  AgainstPortCall(state, bridge, [handle] {
    devlib::RegRequest request;
    request.Index = kRegister;
    request.Len = 1;
    const bool ok = devlib::hidreg_RegRead(handle, &request) == 1;
    benchmark::DoNotOptimize(request);
    return ok;
  });
}

void BM_RegReadHeap(benchmark::State& state) {
  Bridge bridge(state, Mutex::kPrivate, true);
  if (state.error_occurred()) return;
  RegRead();  // anything made once, on first use, is not the transfer path's
  const uint64_t host_before = g_host_allocations.load();
  const uint64_t device_before = g_device_allocations.load();
  uint64_t reads = 0;
  for (auto _ : state) {
    if (!RegRead()) {
      state.SkipWithError("the register read failed");
      break;
    }
    ++reads;
  }
  if (reads == 0) return;
  const auto per_read = [&](uint64_t count) {
    return static_cast<double>(count) / static_cast<double>(reads);
  };
  state.counters["host_allocs"] = per_read(g_host_allocations.load() - host_before);
  state.counters["device_allocs"] = per_read(g_device_allocations.load() - device_before);
}

}  // namespace

BENCHMARK(BM_PortGetFeature);
BENCHMARK(BM_RegRead)
    ->ArgName("named_mutex")
    ->Arg(static_cast<int>(Mutex::kPrivate))
    ->Arg(static_cast<int>(Mutex::kNamed));
BENCHMARK(BM_TransportRegRead);
BENCHMARK(BM_RegReadHeap);
