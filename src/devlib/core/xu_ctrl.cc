// Registration of the extension-unit control component, and the version its installer records.
// Only a process that may register a COM server for all users does it itself; any other starts
// the installer, from the program's own folder, elevated and leaves the registration to it. Where
// the system serves the units itself the component counts as present and nothing is done.
#include <memory>
#include <string>

#include "devlib/core/entry_points.h"
#include "platform/clock.h"
#include "platform/file_search.h"
#include "platform/settings.h"
#include "platform/xu_component.h"

namespace devlib {
namespace {

// Windows drops the blank that ends the installer's name as the program knows it; leaving it
// out finds the same file there and the file at all elsewhere.
constexpr char kInstallerName[] = "Install_XuBridge.exe";
constexpr char kElevateVerb[] = "runas";
constexpr uint32_t kInstallerWaitMs = 1500;
constexpr uint32_t kRegisterWaitMs = 300;

constexpr char kInfoKey[] = "Software\\Orvex\\UVC Extension Control";
constexpr char kVersionValue[] = "Version Number";
constexpr char kPathValue[] = "FileName Path";
constexpr size_t kMaxPathBytes = 260;

// False when a query fails, as a failed query leaves the rights unknown.
bool MayRegisterForAllUsers(port::XuComponentSystem& system) {
  const std::optional<uint32_t> type = system.ElevationType();
  const std::optional<bool> elevated = system.IsElevated();
  if (!type || !elevated) return false;
  return *type == port::kElevationTypeFull || *elevated;
}

int StartInstaller(port::XuComponentSystem& system) {
  const std::string directory = system.ProgramDirectory();
  if (directory.empty()) return 0;
  const std::string installer = directory + port::PathSeparator() + kInstallerName;
  if (!system.FileExists(installer)) return 0;
  // Started or not, the registration is the installer's business now: nothing to report.
  system.StartElevated(installer, kElevateVerb, kInstallerWaitMs);
  return 0;
}

}  // namespace

int ovVidHidCls_XuCtrl_Register(const char* dllPath) {
  port::XuComponentSystem& system = port::CurrentXuComponentSystem();
  if (system.ServesUnitsItself()) return 1;
  if (system.HasElevation() && !MayRegisterForAllUsers(system)) return StartInstaller(system);
  if (dllPath == nullptr) return 0;
  if (!system.CallComponentExport(dllPath, "DllRegisterServer").loaded) return 0;
  port::Sleep(kRegisterWaitMs);
  return 1;
}

int ovVidHidCls_XuCtrl_Unregister(const char* dllPath) {
  port::XuComponentSystem& system = port::CurrentXuComponentSystem();
  if (system.ServesUnitsItself()) return 1;
  if (dllPath == nullptr) return 0;
  const port::ComponentCall call = system.CallComponentExport(dllPath, "DllUnregisterServer");
  return call.loaded && call.unloaded ? 1 : 0;
}

int ovVidHidCls_XuCtrl_GetInfo(uint32_t* version) {
  if (version == nullptr) return 0;
  *version = 0;
  // No component to have a version: the system's own units are always there.
  if (port::CurrentXuComponentSystem().ServesUnitsItself()) return 1;
  const std::unique_ptr<port::SettingsKey> key = port::CurrentSettings().OpenKey(kInfoKey);
  if (!key) return 0;
  const std::optional<uint32_t> installed = key->ReadDword(kVersionValue);
  if (!installed) return 0;
  *version = *installed;
  const std::optional<std::string> path = key->ReadString(kPathValue);
  // A path the registry value could not hold is not the installer's.
  if (!path || path->empty() || path->size() >= kMaxPathBytes) return 0;
  return port::CurrentXuComponentSystem().FileExists(*path) ? 1 : 0;
}

}  // namespace devlib
