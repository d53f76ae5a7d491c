// Until the kernel-streaming port and its transports exist, these kinds are never found, so
// initialisation goes on to the next kind and no table slot ever holds a KS control.
#include "devlib/core/discovery.h"

namespace devlib {

int DiscoverVideoClass() {
  return 0;
}

int DiscoverVendorVideo() {
  return 0;
}

int DiscoverBda() {
  return 0;
}

void ReleaseKsControl(void* /*handle*/) {}

}  // namespace devlib
