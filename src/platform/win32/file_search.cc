#include "platform/file_search.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/win32/ansi_text.h"

namespace port {
namespace {

struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};

// "*.bin" also matches a long name through its 8.3 alias ("a.binary" is "A~1.BIN"); the port
// promises names that end in ".bin".
bool EndsWithBin(std::wstring_view name) {
  constexpr std::wstring_view kSuffix = L".bin";
  if (name.size() < kSuffix.size()) return false;
  const std::wstring_view tail = name.substr(name.size() - kSuffix.size());
  return CompareStringOrdinal(tail.data(), static_cast<int>(tail.size()), kSuffix.data(),
                              static_cast<int>(kSuffix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring path(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, path.data());
  if (length == 0 || length >= needed) return {};
  path.resize(length);
  return win32::ToAnsi(path);
}

std::vector<std::string> FindBinFiles(size_t max_entries) {
  WIN32_FIND_DATAW data{};
  const HANDLE first = FindFirstFileW(L"*.bin", &data);
  if (first == INVALID_HANDLE_VALUE) return {};
  const std::unique_ptr<void, FindCloser> find(first);
  std::vector<std::string> names;
  do {
    const std::wstring_view name = data.cFileName;
    if (!EndsWithBin(name)) continue;
    // Characters the ANSI code page lacks become '?', as the ANSI search would give them.
    names.push_back(win32::ToAnsi(name));
  } while (FindNextFileW(first, &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return {};
  // Only NTFS returns names sorted; a sorted list makes the first match the same on every volume.
  std::sort(names.begin(), names.end());
  if (names.size() > max_entries) names.resize(max_entries);
  return names;
}

char PathSeparator() {
  return '\\';
}

}  // namespace port
