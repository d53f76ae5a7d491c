// The worker's cost of posting one progress message to the Qt dialog, against a bare
// mutex-guarded push onto a vector (counter vs_bare_push; 1.0 would be no overhead at all).
// Messages are posted in bursts of kBurst, as a download posts one per 32-byte piece, and the
// window's thread takes each burst in between, outside the timing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "fwjob/progress.h"
#include "shell/posted_queue.h"
#include "shell/qt/qt_dialog_view.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBurst = 1000;

class BareQueue {
 public:
  void Push(const shell::PostedMessage& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  void Clear() { messages_.clear(); }

 private:
  std::mutex mutex_;
  std::vector<shell::PostedMessage> messages_;
};

// Nanoseconds of one bare push: the best of a few timed bursts.
double BarePushNs() {
  BareQueue queue;
  double best = 0;
  for (int round = 0; round < 20; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i)
      queue.Push({fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_POS, i});
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    queue.Clear();
    if (round == 0 || took.count() / kBurst < best) best = took.count() / kBurst;
  }
  return best;
}

void BM_BareMutexPush(benchmark::State& state) {
  BareQueue queue;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i)
      queue.Push({fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_POS, i});
    state.PauseTiming();
    queue.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_PostProgressToDialog(benchmark::State& state) {
  shell_qt::QtDialogView view;  // no controller: what arrives is dropped
  const double bare_ns = BarePushNs();
  std::chrono::duration<double, std::nano> posting{0};
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i)
      view.PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_POS, i);
    posting += Clock::now() - start;
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  const double posts = static_cast<double>(state.iterations()) * kBurst;
  state.SetItemsProcessed(static_cast<int64_t>(posts));
  state.counters["post_ns"] = posting.count() / posts;
  state.counters["bare_push_ns"] = bare_ns;
  state.counters["vs_bare_push"] = posting.count() / posts / bare_ns;
}

BENCHMARK(BM_BareMutexPush);
BENCHMARK(BM_PostProgressToDialog);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
