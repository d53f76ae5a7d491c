// The component port on Linux: V4L2 serves extension units itself, so there is no component to
// install, register or load. Nothing is ever started or loaded here, elevated or not.
#include "platform/xu_component.h"

#include <sys/stat.h>
#include <unistd.h>

namespace port {
namespace {

class LinuxXuComponentSystem final : public XuComponentSystem {
 public:
  bool ServesUnitsItself() override { return true; }
  bool HasElevation() override { return true; }
  // No split tokens: a process is root or it is not.
  std::optional<uint32_t> ElevationType() override { return kElevationTypeDefault; }
  std::optional<bool> IsElevated() override { return geteuid() == 0; }

  bool FileExists(const std::string& path) override {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
  }

  std::string ProgramDirectory() override { return ""; }
  ElevatedRun StartElevated(const std::string&, std::string_view, uint32_t) override { return {}; }
  ComponentCall CallComponentExport(const std::string&, const char*) override { return {}; }
};

}  // namespace

XuComponentSystem& SystemXuComponentSystem() {
  static LinuxXuComponentSystem system;
  return system;
}

}  // namespace port
