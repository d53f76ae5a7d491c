// Test binaries run side by side; the machine-wide library mutex would let one binary's device
// traffic time out another's short waits. Each test process takes a mutex of its own.
#include "devlib/base/library_mutex.h"

namespace {
[[maybe_unused]] const bool g_private = (devlib::UsePrivateLibraryMutex(), true);
}  // namespace
