// The component port on Linux: root is the elevated user, the installer is started through
// pkexec (or a sudo that needs no password) without a shell, and the component is a shared
// object whose registration exports are found with dlsym.
#include "platform/xu_component.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file_search.h"
#include "platform/tick_timer.h"

extern char** environ;

namespace port {
namespace {

constexpr std::string_view kElevateVerb = "runas";
constexpr uint32_t kPollMs = 10;

// The ways to start a program as root, in order of preference; each takes the program as its
// last argument and never goes through a shell.
const std::vector<std::vector<std::string>>& Elevators() {
  static const std::vector<std::vector<std::string>> elevators = {{"pkexec"}, {"sudo", "-n"}};
  return elevators;
}

std::optional<pid_t> Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // glibc reports a program that cannot be run as the result, not through the child.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  return pid;
}

std::optional<int> WaitFor(pid_t pid, uint32_t wait_ms) {
  TickTimer timer;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return std::nullopt;
    if (timer.Reached(wait_ms)) break;
    Sleep(kPollMs);
  }
  // Still running: reaped whenever it ends, so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return std::nullopt;
}

class LinuxXuComponentSystem final : public XuComponentSystem {
 public:
  bool HasElevation() override { return true; }
  // No split tokens: a process is root or it is not.
  std::optional<uint32_t> ElevationType() override { return kElevationTypeDefault; }
  std::optional<bool> IsElevated() override { return geteuid() == 0; }

  bool FileExists(const std::string& path) override {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
  }

  std::string CurrentDirectory() override { return port::CurrentDirectory(); }

  ElevatedRun StartElevated(const std::string& program, std::string_view verb,
                            uint32_t wait_ms) override {
    if (verb != kElevateVerb || program.empty()) return {};
    for (std::vector<std::string> args : Elevators()) {
      args.push_back(program);
      if (const std::optional<pid_t> pid = Spawn(args)) return {true, WaitFor(*pid, wait_ms)};
    }
    return {};
  }

  ComponentCall CallComponentExport(const std::string& path, const char* export_name) override {
    ComponentCall call;
    void* component = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (component == nullptr) return call;
    call.loaded = true;
    if (void* function = dlsym(component, export_name)) {
      call.exported = true;
      reinterpret_cast<long (*)()>(function)();
    }
    call.unloaded = dlclose(component) == 0;
    return call;
  }
};

}  // namespace

XuComponentSystem& SystemXuComponentSystem() {
  static LinuxXuComponentSystem system;
  return system;
}

}  // namespace port
