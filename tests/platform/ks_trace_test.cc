// The wire-trace lines of kernel-streaming requests: node requests as `xu`, property-set
// requests as `ks` with the buffer from offset 24, failures with their HRESULT.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/ks_trace.h"

namespace port {
namespace {

constexpr Guid kUnit{0x5A215226, 0x3289, 0x4156, {0x89, 0x4A, 0x5C, 0x55, 0x7C, 0xDF, 0x96, 0x64}};
constexpr Guid kVendor{
    0x85548EFB, 0x86C8, 0x4E57, {0xB2, 0xFA, 0x80, 0x2B, 0x1B, 0x86, 0xC2, 0xAA}};

// A 32-byte vendor buffer: header, then the register word and a zero.
std::vector<uint8_t> Vendor(uint32_t id, uint32_t flags, uint8_t b24, uint8_t b25) {
  std::vector<uint8_t> buffer(32, 0);
  PutKsProperty(buffer, kVendor, id, flags);
  buffer[24] = b24;
  buffer[25] = b25;
  return buffer;
}

TEST(KsTraceLine, EachRequestKindHasItsForm) {
  const auto node = [](uint32_t id, uint32_t flags, uint32_t n) {
    const auto buffer = MakeKspNode(kUnit, id, flags | kKsPropertyTopology, n);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
  };
  const std::vector<uint8_t> data = {0xE0, 0x3F, 0x02};
  const struct {
    std::vector<uint8_t> property;
    std::vector<uint8_t> data;
    HResult hr;
    const char* line;
  } cases[] = {
      {node(0x1A, kKsPropertySet, 2), data, kSOk, "0 xu 5a215226 set 1a node=2 e0 3f 02 ok"},
      {node(0x1A, kKsPropertyGet, 2),
       {0x34, 0x12},
       kSOk,
       "0 xu 5a215226 get 1a node=2 -> 34 12 ok"},
      {node(0x1A, kKsPropertyGet, 2),
       {0x34, 0x12},
       kErrGenFailure,
       "0 xu 5a215226 get 1a node=2 hr=0x8007001f"},
      {node(0x0B, kKsPropertySet, 2), data, kErrGenFailure,
       "0 xu 5a215226 set 0b node=2 e0 3f 02 hr=0x8007001f"},
      {node(0, kKsPropertySetSupport, 1), {}, kSOk, "0 xu 5a215226 support node=1 ok"},
      {Vendor(0x1005, kKsPropertySet, 0x02, 0x34), Vendor(0x1005, kKsPropertySet, 0x02, 0x34), kSOk,
       "0 ks 85548efb set 1005 02 34 00 00 00 00 00 00 ok"},
      {Vendor(0x1006, kKsPropertyGet, 0, 0), Vendor(0x1006, kKsPropertyGet, 0x34, 0x12), kSOk,
       "0 ks 85548efb get 1006 00 00 00 00 00 00 00 00 -> 34 12 00 00 00 00 00 00 ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatKsTrace(0, c.property, c.data, c.hr), c.line);
  }
}

}  // namespace
}  // namespace port
