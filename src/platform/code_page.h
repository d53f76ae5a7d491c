// The system's ANSI code page: conversion between the 8-bit text of settings records and the
// registry and the UTF-16 of USB string descriptors and device paths.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace port {

class CodePage {
 public:
  virtual ~CodePage() = default;
  // Converts as many whole characters as fit into out and returns how many code units were
  // written. Like MultiByteToWideChar with an explicit length: no terminator is added, and a NUL
  // converts like any other byte.
  virtual size_t ToUtf16(std::string_view ansi, std::span<char16_t> out) const = 0;
  // The other way, as WideCharToMultiByte without flags: a code unit the code page has no byte
  // for becomes '?' (each half of a surrogate pair too, as Windows does on single-byte pages).
  virtual size_t FromUtf16(std::u16string_view text, std::span<char> out) const = 0;
};

inline constexpr char kDefaultAnsiChar = '?';

// A code page of one byte per character: bytes below 0x80 are ASCII, the others come from a
// table.
class SingleByteCodePage final : public CodePage {
 public:
  using HighHalf = std::array<char16_t, 128>;  // the characters of bytes 0x80..0xFF

  explicit SingleByteCodePage(const HighHalf& high) : high_(high) {}

  size_t ToUtf16(std::string_view ansi, std::span<char16_t> out) const override;
  size_t FromUtf16(std::u16string_view text, std::span<char> out) const override;

 private:
  HighHalf high_;
};

// Windows-1252 as Windows has it: its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 controls of the same value, both ways.
const SingleByteCodePage& Windows1252();

// The code page of the build's operating system (on Linux the one PELIROW_CODE_PAGE names,
// Windows-1252 by default).
const CodePage& SystemCodePage();
// False with the reason when the configured code page cannot be used; Windows-1252 then stands
// in, and a program should refuse to run rather than mistranslate text.
bool CheckSystemCodePage(std::string* error);
// A single-byte character set by its iconv name (Linux); null with *error for an unknown name or
// a set that is not one byte per character over ASCII.
std::unique_ptr<SingleByteCodePage> LoadSingleByteCodePage(const std::string& name,
                                                           std::string* error);

// Installs the process-wide code page; nullptr restores the system one. Not owned.
void InstallCodePage(const CodePage* code_page);
const CodePage& CurrentCodePage();

}  // namespace port
