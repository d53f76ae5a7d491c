// The ANSI code page of the running system, through the Win32 conversions.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/win32/ansi_text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

namespace port {
namespace {

class Win32CodePage final : public CodePage {
 public:
  size_t ToUtf16(std::string_view ansi, std::span<char16_t> out) const override {
    if (out.empty()) return 0;
    const std::wstring wide = win32::ToWide(ansi);
    if (wide.empty()) return 0;
    size_t count = std::min(wide.size(), out.size());
    // Cut before a surrogate pair that does not fit whole.
    if (count < wide.size() && IS_HIGH_SURROGATE(wide[count - 1])) --count;
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<char16_t>(wide[i]);
    return count;
  }

  size_t FromUtf16(std::u16string_view text, std::span<char> out) const override {
    if (out.empty()) return 0;
    const std::string ansi = win32::ToAnsi(
        std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
    if (ansi.empty()) return 0;
    // Whole characters only: on a double-byte code page a lead byte brings its trail byte.
    size_t count = 0;
    while (count < ansi.size()) {
      const size_t width = IsDBCSLeadByte(static_cast<BYTE>(ansi[count])) ? 2 : 1;
      if (count + width > out.size()) break;
      count += width;
    }
    std::copy_n(ansi.begin(), std::min(count, ansi.size()), out.begin());
    return std::min(count, ansi.size());
  }
};

}  // namespace

const CodePage& SystemCodePage() {
  static const Win32CodePage code_page;
  return code_page;
}

// The user's regional settings choose the ANSI code page; every one of them converts.
bool CheckSystemCodePage(std::string* /*error*/) {
  return true;
}

std::unique_ptr<SingleByteCodePage> LoadSingleByteCodePage(const std::string& name,
                                                           std::string* error) {
  *error = "'" + name + "': code pages by name are not loaded on Windows; the system's is used";
  return nullptr;
}

}  // namespace port
