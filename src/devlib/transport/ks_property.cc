#include "devlib/transport/ks_property.h"

#include <algorithm>

#include "platform/ks.h"

namespace devlib {

void KsBlockBuffer::ClearBody() {
  Target = 0;
  SentCount = 0;
  ReadCount = 0;
  std::fill(std::begin(Payload), std::end(Payload), uint8_t{0});
}

int ks_Exchange(void* handle, const Guid& set, uint32_t id, uint32_t flags,
                std::span<uint8_t> buffer) {
  if (handle == nullptr || buffer.size() < port::kKsPropertyBytes) return 0;
  port::PutKsProperty(buffer, set, id, flags);
  uint32_t returned = 0;
  // The byte count returned is not examined: the driver answers in place.
  const port::HResult hr =
      static_cast<port::KsControl*>(handle)->KsProperty(buffer, buffer, &returned);
  return port::Succeeded(hr) ? 1 : 0;
}

}  // namespace devlib
