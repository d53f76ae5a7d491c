#include "platform/emulated/emulated_ks_property.h"

#include <algorithm>
#include <vector>

namespace port {
namespace {

// KSNODE_BDA_RF_TUNER and KSNODE_BDA_OFDM_DEMODULATOR.
constexpr Guid kNodeTypeBdaTuner{
    0x71985F4C, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
constexpr Guid kNodeTypeBdaDemodulator{
    0x71985F4E, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};

}  // namespace

Guid KsCategoryGuid(emu::KsCategory category) {
  return category == emu::KsCategory::kBdaReceiver ? kCategoryBdaReceiver : kCategoryVideoInput;
}

Guid KsNodeTypeGuid(emu::KsNodeKind kind) {
  switch (kind) {
    case emu::KsNodeKind::kCameraTerminal:
      return kNodeTypeVideoCameraTerminal;
    case emu::KsNodeKind::kProcessingUnit:
      return kNodeTypeVideoProcessing;
    case emu::KsNodeKind::kDevSpecific:
      return kNodeTypeDevSpecific;
    case emu::KsNodeKind::kTuner:
      return kNodeTypeBdaTuner;
    case emu::KsNodeKind::kDemodulator:
      return kNodeTypeBdaDemodulator;
    case emu::KsNodeKind::kOutputTerminal:
    default:
      return kNodeTypeVideoStreaming;
  }
}

HResult EmulatedFilterProperty(emu::KsPropertyFrontEnd& front_end, const KsPropertyHeader& header,
                               std::span<const uint8_t> property, std::span<uint8_t> data,
                               uint32_t* bytes_returned) {
  if (header.set.Bytes() != front_end.PropertySet()) return kErrSetNotFound;
  if ((header.flags & (kKsPropertySetSupport | kKsPropertyBasicSupport)) != 0) return kSOk;
  std::vector<uint8_t> body(property.begin() + kKsPropertyBytes, property.end());
  emu::KsStatus status = emu::KsStatus::kUnknownProperty;
  if ((header.flags & kKsPropertyGet) != 0) {
    // The answer goes where the request was: the data buffer must hold all of it.
    if (data.size() < property.size()) return kEPointer;
    status = front_end.Get(header.id, body);
    if (status == emu::KsStatus::kOk)
      std::copy(body.begin(), body.end(), data.begin() + kKsPropertyBytes);
  } else if ((header.flags & kKsPropertySet) != 0) {
    status = front_end.Set(header.id, body);
  }
  switch (status) {
    case emu::KsStatus::kOk:
      if (bytes_returned != nullptr) *bytes_returned = static_cast<uint32_t>(data.size());
      return kSOk;
    case emu::KsStatus::kUnknownProperty:
      return kErrNotFound;
    case emu::KsStatus::kRefused:
    default:
      return kErrGenFailure;
  }
}

}  // namespace port
