#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/win32/ansi_text.h"
#include "support/child_process.h"
#include "support/command_line_win32.h"

namespace testing_support {
namespace {

constexpr DWORD kPollMs = 2;
constexpr int kStartAttempts = 5;
constexpr DWORD kStartRetryMs = 50;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Close() {
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe whose write end the child inherits; ours stays private to this process.
struct OutputPipe {
  Handle read;
  Handle write;

  bool Create() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreatePipe(read.out(), write.out(), &inherit, 0) &&
           SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
  }
};

// Appends what the pipe holds now, without waiting for more.
void Drain(HANDLE pipe, std::string& text) {
  char chunk[4096];
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) || got == 0) return;
    text.append(chunk, got);
  }
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     int timeout_ms) {
  ChildResult result;
  std::vector<std::wstring> words{port::win32::ToWide(program)};
  for (const std::string& arg : args)
    words.push_back(port::win32::ToWide(arg));
  std::wstring command_line = WindowsCommandLine(words);

  OutputPipe out;
  OutputPipe err;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));
  if (!out.Create() || !err.Create() || !input) return result;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = out.write.get();
  startup.hStdError = err.write.get();
  PROCESS_INFORMATION process{};
  // Wine, busy with other tests' processes, now and then fails a start with an internal error:
  // the child never ran, so it is started again. A program that is not there fails at once.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(words.front().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
      break;
    }
    const DWORD error = GetLastError();
    if (attempt == kStartAttempts || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_PATH_NOT_FOUND) {
      result.err = "[not started: system error " + std::to_string(error) + "]";
      return result;
    }
    Sleep(kStartRetryMs);
  }
  const Handle child(process.hProcess);
  const Handle thread(process.hThread);
  // Only the child holds the write ends now.
  out.write.Close();
  err.write.Close();
  input.Close();

  // The end of output is the child's end, not the pipes' end: a process the child starts may
  // inherit the write ends and hold them open (Wine starts its desktop process that way). The
  // pipes are emptied as the child runs, so it never blocks on a full one.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeout_ms, 0));
  bool ended = false;
  while (!ended) {
    ended = WaitForSingleObject(child.get(), kPollMs) == WAIT_OBJECT_0;
    Drain(out.read.get(), result.out);
    Drain(err.read.get(), result.err);
    if (!ended && GetTickCount64() > deadline) {
      TerminateProcess(child.get(), 1);
      WaitForSingleObject(child.get(), INFINITE);
      result.err += "[killed after " + std::to_string(timeout_ms) + " ms]";
      return result;
    }
  }
  // An unhandled exception ends the process with its error status (0xC0000005 and the like),
  // which is no exit status of the program's own.
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(child.get(), &exit_code)) {
    result.err += "[no exit code: system error " + std::to_string(GetLastError()) + "]";
  } else if ((exit_code & 0xC0000000) == 0xC0000000) {
    char text[48];
    std::snprintf(text, sizeof text, "[ended by exception 0x%08lX]",
                  static_cast<unsigned long>(exit_code));
    result.err += text;
  } else {
    result.status = static_cast<int>(exit_code);
  }
  return result;
}

}  // namespace testing_support
