// What the vendor-video and BDA property sets share: one buffer that goes to the filter's
// control interface as both the property and the data, with the KSPROPERTY header in its first
// 24 bytes and the request after it. Success is any result that is not negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devlib/base/guid.h"
#include "devlib/base/le_field.h"

namespace devlib {

// The register buffer: two words after the header.
struct KsWordBuffer {
  uint8_t Header[24]{};
  le32 WordA;
  le32 WordB;
};

inline constexpr size_t kKsPayloadBytes = 68;

// The I2C, SPI and 8-bit register buffer: a target, the byte counts each way, the payload.
struct KsBlockBuffer {
  uint8_t Header[24]{};
  le32 Target;
  le32 SentCount;
  le32 ReadCount;
  uint8_t Payload[kKsPayloadBytes]{};

  // Clears everything after the header, as before the get that collects a result.
  void ClearBody();
};

static_assert(sizeof(KsWordBuffer) == 32);
static_assert(sizeof(KsBlockBuffer) == 104);

// Writes the header (set, id, flags) into the buffer and sends it; 1 when the result is not
// negative. The buffer holds what came back either way.
int ks_Exchange(void* handle, const Guid& set, uint32_t id, uint32_t flags,
                std::span<uint8_t> buffer);

template <typename Buffer>
int ks_Exchange(void* handle, const Guid& set, uint32_t id, uint32_t flags, Buffer& buffer) {
  return ks_Exchange(handle, set, id, flags,
                     std::span<uint8_t>(reinterpret_cast<uint8_t*>(&buffer), sizeof buffer));
}

}  // namespace devlib
