#include "platform/win32/ansi_text.h"

#include <windows.h>

#include <climits>

namespace port::win32 {

std::wstring ToWide(std::string_view ansi) {
  if (ansi.empty() || ansi.size() > INT_MAX) return {};
  const int length = static_cast<int>(ansi.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), needed) != needed) return {};
  return wide;
}

std::string ToAnsi(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string ansi(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide.data(), length, ansi.data(), needed, nullptr, nullptr) !=
      needed) {
    return {};
  }
  return ansi;
}

std::optional<std::string> ToAnsiExactly(std::wstring_view wide) {
  std::string ansi = ToAnsi(wide);
  if (ToWide(ansi) != wide) return std::nullopt;
  return ansi;
}

}  // namespace port::win32
