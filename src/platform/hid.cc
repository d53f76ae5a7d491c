#include "platform/hid.h"

#include <atomic>

namespace port {
namespace {
std::atomic<HidBackend*> g_backend{nullptr};
}  // namespace

void InstallHidBackend(HidBackend* backend) {
  g_backend.store(backend);
}

HidBackend& CurrentHidBackend() {
  HidBackend* backend = g_backend.load();
  return backend != nullptr ? *backend : SystemHidBackend();
}

size_t MaxUsageListLength(const HidCapabilities& caps, HidReportKind kind, uint16_t usage_page) {
  // Every field of a button item can hold one usage, whether it is a bit or an array slot.
  size_t length = 0;
  for (const HidButtonCaps& button : caps[kind].buttons) {
    if (usage_page == 0 || button.usage_page == usage_page) length += button.report_count;
  }
  return length;
}

}  // namespace port
