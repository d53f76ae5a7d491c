#include "platform/ks.h"

#include <algorithm>

namespace port {
namespace {

std::atomic<KsBackend*> g_backend{nullptr};
std::atomic<KsPropertyFrame*> g_frame{nullptr};
std::atomic<size_t> g_live{0};

void PutU32(std::span<uint8_t> out, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(std::span<const uint8_t> in, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return value;
}

}  // namespace

void CountLiveKsObject(int delta) {
  if (delta > 0) {
    g_live.fetch_add(1);
  } else {
    g_live.fetch_sub(1);
  }
}

size_t LiveKsObjects() {
  return g_live.load();
}

void PutKsProperty(std::span<uint8_t> buffer, const Guid& set, uint32_t id, uint32_t flags) {
  const auto bytes = set.Bytes();
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  PutU32(buffer, 16, id);
  PutU32(buffer, 20, flags);
}

std::array<uint8_t, kKspNodeBytes> MakeKspNode(const Guid& set, uint32_t id, uint32_t flags,
                                               uint32_t node) {
  std::array<uint8_t, kKspNodeBytes> buffer{};
  PutKsProperty(buffer, set, id, flags);
  PutU32(buffer, 24, node);
  return buffer;  // Reserved stays 0
}

std::optional<KsPropertyHeader> ParseKsProperty(std::span<const uint8_t> property) {
  if (property.size() < kKsPropertyBytes) return std::nullopt;
  KsPropertyHeader header;
  std::array<uint8_t, 16> set{};
  std::copy_n(property.begin(), set.size(), set.begin());
  header.set = Guid::FromBytes(set);
  header.id = GetU32(property, 16);
  header.flags = GetU32(property, 20);
  if ((header.flags & kKsPropertyTopology) != 0 && property.size() >= kKspNodeBytes)
    header.node = GetU32(property, 24);
  return header;
}

void InstallKsBackend(KsBackend* backend) {
  g_backend.store(backend);
}

KsBackend& CurrentKsBackend() {
  KsBackend* backend = g_backend.load();
  return backend != nullptr ? *backend : SystemKsBackend();
}

void InstallKsPropertyFrame(KsPropertyFrame* frame) {
  g_frame.store(frame);
}

HResult ShowKsPropertyFrame(void* owner, std::u16string_view caption, KsFilter& object,
                            std::span<const Guid> pages) {
  KsPropertyFrame* frame = g_frame.load();
  return frame != nullptr ? frame->Show(owner, caption, object, pages) : kENotImpl;
}

}  // namespace port
