/*
 * Each conversion calls Win32 twice: once for the length, then again to fill a string of that
 * size. Lengths are passed explicitly, so the views need no terminator and none is counted in the
 * result.
 */
#include "platform/win32/ansi_text.h"

#include <windows.h>

#include <climits>

namespace port::win32 {

std::wstring ToWide(std::string_view ansi) {
  // The Win32 calls take int lengths, so longer text is refused before the cast.
  if (ansi.empty() || ansi.size() > INT_MAX) return {};
  const int length = static_cast<int>(ansi.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), needed) != needed) return {};
  return wide;
}

namespace {

std::string Narrow(UINT code_page, std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(code_page, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(code_page, 0, wide.data(), length, narrow.data(), needed, nullptr,
                          nullptr) != needed) {
    return {};
  }
  return narrow;
}

}  // namespace

std::string ToAnsi(std::wstring_view wide) {
  return Narrow(CP_ACP, wide);
}

std::string ToUtf8(std::wstring_view wide) {
  return Narrow(CP_UTF8, wide);
}

std::optional<std::string> ToAnsiExactly(std::wstring_view wide) {
  std::string ansi = ToAnsi(wide);
  // The round trip exposes a substitution: a character stored as '?' comes back as '?' and
  // differs. A failed conversion differs too, since it gives empty text.
  if (ToWide(ansi) != wide) return std::nullopt;
  return ansi;
}

}  // namespace port::win32
