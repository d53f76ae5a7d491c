// COM references are held as the port's own are: KsRef only needs Release().
#pragma once

#include <unknwn.h>

#include "platform/ks.h"

namespace port::win32 {

template <typename Interface>
using ComPtr = KsRef<Interface>;

// Where QueryInterface, CoCreateInstance and the like put the reference they hand out.
template <typename Interface>
void** OutVoid(ComPtr<Interface>& ref) {
  return reinterpret_cast<void**>(ref.Out());
}

}  // namespace port::win32
