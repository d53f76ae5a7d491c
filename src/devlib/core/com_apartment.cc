#include "devlib/core/com_apartment.h"

namespace devlib {

// The Windows build pairs CoInitialize(nullptr) / CoUninitialize() here once it talks to
// DirectShow; the result of the initialisation is ignored either way.
void InitializeCom() {}
void UninitializeCom() {}

}  // namespace devlib
