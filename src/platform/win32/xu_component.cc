// The component port on Windows: the process token's elevation, ShellExecuteEx with a verb, and
// the component as a DLL whose registration exports are found with GetProcAddress.
#include "platform/xu_component.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/file_search.h"
#include "platform/win32/ansi_text.h"

namespace port {
namespace {

// The process token's information of type T; nullopt when it cannot be read.
template <typename T>
std::optional<T> TokenInformation(TOKEN_INFORMATION_CLASS type) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  T value{};
  DWORD size = 0;
  const bool read = GetTokenInformation(token, type, &value, sizeof value, &size) != 0;
  CloseHandle(token);
  if (!read || size != sizeof value) return std::nullopt;
  return value;
}

class Win32XuComponentSystem final : public XuComponentSystem {
 public:
  bool ServesUnitsItself() override { return false; }
  // Every Windows this build runs on (7 and later) separates elevated processes.
  bool HasElevation() override { return true; }

  std::optional<uint32_t> ElevationType() override {
    const auto type = TokenInformation<TOKEN_ELEVATION_TYPE>(TokenElevationType);
    if (!type) return std::nullopt;
    return static_cast<uint32_t>(*type);
  }

  std::optional<bool> IsElevated() override {
    const auto elevation = TokenInformation<TOKEN_ELEVATION>(TokenElevation);
    if (!elevation) return std::nullopt;
    return elevation->TokenIsElevated != 0;
  }

  bool FileExists(const std::string& path) override {
    const std::wstring wide = win32::ToWide(path);
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string ProgramDirectory() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return "";
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      path.resize(path.size() * 2);  // cut short: a longer path
    }
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return "";
    // A folder the code page cannot spell exactly would name another one.
    return win32::ToAnsiExactly(std::wstring_view(path).substr(0, slash)).value_or("");
  }

  ElevatedRun StartElevated(const std::string& program, std::string_view verb,
                            uint32_t wait_ms) override {
    const std::wstring wide_program = win32::ToWide(program);
    const std::wstring wide_verb = win32::ToWide(verb);
    if (wide_program.empty() || wide_verb.empty()) return {};
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = wide_verb.c_str();
    info.lpFile = wide_program.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) return {};
    ElevatedRun run{.started = true, .exit_code = std::nullopt};
    if (info.hProcess == nullptr) return run;
    DWORD code = 0;
    if (WaitForSingleObject(info.hProcess, wait_ms) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(info.hProcess, &code)) {
      run.exit_code = static_cast<int>(code);
    }
    CloseHandle(info.hProcess);
    return run;
  }

  ComponentCall CallComponentExport(const std::string& path, const char* export_name) override {
    ComponentCall call;
    const std::wstring wide = win32::ToWide(path);
    if (wide.empty()) return call;
    const HMODULE component = LoadLibraryW(wide.c_str());
    if (component == nullptr) return call;
    call.loaded = true;
    if (const FARPROC function = GetProcAddress(component, export_name)) {
      call.exported = true;
      reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(function))();
    }
    call.unloaded = FreeLibrary(component) != 0;
    return call;
  }
};

}  // namespace

XuComponentSystem& SystemXuComponentSystem() {
  static Win32XuComponentSystem system;
  return system;
}

}  // namespace port
