#include "devlib/core/com_apartment.h"

namespace devlib {

// Nothing to pair here on any system: the Windows KS backend enters COM for each of its calls and
// itself keeps alive the apartment that the interfaces it hands out need.
void InitializeCom() {}
void UninitializeCom() {}

}  // namespace devlib
