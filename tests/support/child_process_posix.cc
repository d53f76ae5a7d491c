#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace testing_support {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     int timeout_ms) {
  ChildResult result;
  // Output goes to files, not pipes, so a chatty child can never block on a full pipe.
  const TempDir capture;
  const std::string out_path = (capture.path() / "out").string();
  const std::string err_path = (capture.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.err = std::string("[not started: ") + std::strerror(spawned) + "]";
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int wait_status = 0;
  bool ended = false;  // only a reaped child has an exit status
  bool timed_out = false;
  int wait_error = 0;
  for (;;) {
    const pid_t waited = waitpid(pid, &wait_status, WNOHANG);
    if (waited == pid) {
      ended = true;
      break;
    }
    if (waited == -1 && errno != EINTR) {
      wait_error = errno;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &wait_status, 0) == -1 && errno == EINTR) {
      }
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ended && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  result.out = ReadText(out_path);
  result.err = ReadText(err_path);
  // Why there is no exit status, for the failure message of whoever expected one.
  if (timed_out) {
    result.err += "[killed after " + std::to_string(timeout_ms) + " ms]";
  } else if (ended && WIFSIGNALED(wait_status)) {
    result.err += "[ended by signal " + std::to_string(WTERMSIG(wait_status)) + "]";
  } else if (!ended) {
    result.err += std::string("[not waited for: ") + std::strerror(wait_error) + "]";
  }
  return result;
}

}  // namespace testing_support
