// Return conventions of the library: boolean calls give 1 or 0, status calls S_OK or E_FAIL
// (with the values Windows gives them), and no status carries more detail than that.
#pragma once

#include <cstdint>

namespace devlib {

// An HRESULT: negative values are failures.
using HResult = int32_t;

// The library's headers never meet <windows.h> (only the win32 port backends include it), so
// these names cannot collide with its macros.
inline constexpr HResult S_OK = 0;
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);

}  // namespace devlib
