// Linux has no ANSI code page of its own. The tool's text comes from and goes to Windows machines,
// whose regional settings choose it; here PELIROW_CODE_PAGE names it: any single-byte character
// set iconv knows (CP1251, ISO-8859-2, ...), Windows-1252 when it is not set.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/code_page.h"

namespace port {
namespace {

constexpr const char* kCodePageVariable = "PELIROW_CODE_PAGE";

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

enum class ByteMeaning { kCharacter, kUnassigned, kNotSingleByte };

// What one byte alone converts to.
ByteMeaning ConvertByte(iconv_t cd, unsigned char byte, char16_t* unit) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in = static_cast<char>(byte);
  char out[8];
  char* in_ptr = &in;
  char* out_ptr = out;
  size_t in_left = 1;
  size_t out_left = sizeof out;
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1))
    return errno == EILSEQ ? ByteMeaning::kUnassigned : ByteMeaning::kNotSingleByte;
  // One byte, one UTF-16 unit; anything else (a byte that waits for the next one, a pair) is a
  // multi-byte character set.
  if (sizeof out - out_left != 2) return ByteMeaning::kNotSingleByte;
  *unit = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                static_cast<unsigned char>(out[1]) << 8);
  return ByteMeaning::kCharacter;
}

struct Loaded {
  std::unique_ptr<SingleByteCodePage> code_page;
  std::string error;
};

const Loaded& SystemChoice() {
  static const Loaded loaded = [] {
    Loaded result;
    const char* name = std::getenv(kCodePageVariable);
    if (name == nullptr || *name == '\0') return result;
    result.code_page = LoadSingleByteCodePage(name, &result.error);
    if (!result.code_page) result.error = std::string(kCodePageVariable) + ": " + result.error;
    return result;
  }();
  return loaded;
}

}  // namespace

std::unique_ptr<SingleByteCodePage> LoadSingleByteCodePage(const std::string& name,
                                                           std::string* error) {
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = "'" + name + "' is not a character set this system knows";
    return nullptr;
  }
  const std::unique_ptr<void, IconvCloser> closer(cd);
  SingleByteCodePage::HighHalf high{};
  for (unsigned byte = 0; byte < 0x100; ++byte) {
    char16_t unit = 0;
    const ByteMeaning meaning = ConvertByte(cd, static_cast<unsigned char>(byte), &unit);
    const bool ascii = byte < 0x80;
    if (meaning == ByteMeaning::kNotSingleByte ||
        (ascii && (meaning != ByteMeaning::kCharacter || unit != byte))) {
      *error = "'" + name + "' is not a single-byte character set over ASCII";
      return nullptr;
    }
    // Windows gives an unassigned byte the C1 control of the same value.
    if (!ascii)
      high[byte - 0x80] = meaning == ByteMeaning::kCharacter ? unit : static_cast<char16_t>(byte);
  }
  return std::make_unique<SingleByteCodePage>(high);
}

const CodePage& SystemCodePage() {
  const Loaded& loaded = SystemChoice();
  return loaded.code_page ? *loaded.code_page : static_cast<const CodePage&>(Windows1252());
}

bool CheckSystemCodePage(std::string* error) {
  const Loaded& loaded = SystemChoice();
  if (loaded.error.empty()) return true;
  *error = loaded.error;
  return false;
}

}  // namespace port
