// The OLE property frame over a filter's property pages, for the Win32 dialog to install with
// port::InstallKsPropertyFrame.
#pragma once

#include "platform/ks.h"

namespace port::win32 {

// Modal; runs on the calling thread, which it puts into OLE's single-threaded apartment for the
// frame's length (a thread already in the multithreaded one gets RPC_E_CHANGED_MODE). A filter
// without a system object or without pages shows nothing: E_NOINTERFACE.
KsPropertyFrame& OlePropertyFrame();

}  // namespace port::win32
