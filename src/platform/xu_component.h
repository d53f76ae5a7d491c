// What installing the extension-unit control component needs from the operating system: whether
// there is one at all, whether this process may register it for all users, files, the elevated
// start of its installer, and loading the component to call one of its registration exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace port {

// TOKEN_ELEVATION_TYPE values.
inline constexpr uint32_t kElevationTypeDefault = 1;
inline constexpr uint32_t kElevationTypeFull = 2;
inline constexpr uint32_t kElevationTypeLimited = 3;

struct ElevatedRun {
  bool started = false;
  std::optional<int> exit_code;  // when the program ended within the wait
};

struct ComponentCall {
  bool loaded = false;    // the component could be loaded
  bool exported = false;  // it has the export, which was then called (its result is not used)
  bool unloaded = false;  // and it was unloaded again
};

class XuComponentSystem {
 public:
  virtual ~XuComponentSystem() = default;
  // Whether the system serves extension units itself (Linux: V4L2), so that there is no
  // component to install, register or load.
  virtual bool ServesUnitsItself() = 0;
  // Whether the system separates elevated processes from others (Windows Vista or later).
  virtual bool HasElevation() = 0;
  // The process token's elevation type and elevated flag; nullopt when a query fails.
  virtual std::optional<uint32_t> ElevationType() = 0;
  virtual std::optional<bool> IsElevated() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // The folder of the running program, where its installer lies; empty when unknown. (Never the
  // current directory: whoever chose it would choose what runs elevated.)
  virtual std::string ProgramDirectory() = 0;
  // Starts program with verb ("runas": elevated, asking the user), without parameters or window,
  // and waits at most wait_ms for it to end.
  virtual ElevatedRun StartElevated(const std::string& program, std::string_view verb,
                                    uint32_t wait_ms) = 0;
  // Loads the component, calls export_name (a function without arguments) when it has one, and
  // unloads it.
  virtual ComponentCall CallComponentExport(const std::string& path, const char* export_name) = 0;
};

XuComponentSystem& SystemXuComponentSystem();

// Installs the process-wide backend; nullptr restores the system one. Not owned.
void InstallXuComponentSystem(XuComponentSystem* system);
XuComponentSystem& CurrentXuComponentSystem();

}  // namespace port
