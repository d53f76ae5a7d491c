#include "platform/xu_component.h"

#include <atomic>

namespace port {
namespace {
std::atomic<XuComponentSystem*> g_system{nullptr};
}  // namespace

void InstallXuComponentSystem(XuComponentSystem* system) {
  g_system.store(system);
}

XuComponentSystem& CurrentXuComponentSystem() {
  XuComponentSystem* system = g_system.load();
  return system != nullptr ? *system : SystemXuComponentSystem();
}

}  // namespace port
