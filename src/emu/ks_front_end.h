// The device side of the KS property-set transports: a driver's filter that answers one vendor
// property set on the filter itself (no topology node). The host passes one buffer as both the
// property and the data; a front end sees it from offset 24 on (after the set, the id and the
// flags), reads its request there and, for a get, answers in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "emu/chip.h"

namespace emu {

// Where the system device enumerator lists the filter.
enum class KsCategory { kVideoInput, kBdaReceiver };
// The node types of the filter's topology.
enum class KsNodeKind {
  kCameraTerminal,
  kProcessingUnit,
  kDevSpecific,
  kOutputTerminal,
  kTuner,
  kDemodulator
};

enum class KsStatus {
  kOk,
  kUnknownProperty,  // the set has no such property, or not in that direction
  kRefused,          // the driver failed the request (bad request, no acknowledge, fault)
};

class KsPropertyFrontEnd {
 public:
  virtual ~KsPropertyFrontEnd() = default;
  // The property set as Windows lays the GUID out in memory.
  const std::array<uint8_t, 16>& PropertySet() const { return set_; }
  KsCategory Category() const { return category_; }
  std::span<const KsNodeKind> Nodes() const { return nodes_; }
  const std::u16string& FriendlyName() const { return name_; }
  virtual KsStatus Get(uint32_t id, std::span<uint8_t> body) = 0;
  virtual KsStatus Set(uint32_t id, std::span<const uint8_t> body) = 0;

 protected:
  KsPropertyFrontEnd(const std::array<uint8_t, 16>& set, KsCategory category,
                     std::vector<KsNodeKind> nodes, std::u16string name)
      : set_(set), category_(category), nodes_(std::move(nodes)), name_(std::move(name)) {}

 private:
  const std::array<uint8_t, 16> set_;
  const KsCategory category_;
  const std::vector<KsNodeKind> nodes_;
  const std::u16string name_;
};

// The register that a select exchange chose, for the one data exchange that follows it.
class SelectedRegister {
 public:
  void Select(uint16_t index, uint8_t len) { selection_ = Selection{index, len}; }
  // The value into the two-word body (the second word 0), or the body's first word into the
  // register; false without a selection or with a body shorter than two words.
  bool Read(Chip& chip, std::span<uint8_t> body);
  bool Write(Chip& chip, std::span<const uint8_t> body);

 private:
  struct Selection {
    uint16_t index = 0;
    uint8_t len = 1;
  };
  std::optional<Selection> Take();

  std::optional<Selection> selection_;
};

// Little-endian words of a body.
uint32_t BodyWord(std::span<const uint8_t> body, size_t at);
void PutBodyWord(std::span<uint8_t> body, size_t at, uint32_t value);

// The block request both sets use for I2C (and SPI, and 8-bit registers): a target, the count
// of payload bytes sent, the count to read, and a 68-byte payload.
inline constexpr size_t kBlockBodyBytes = 80;
inline constexpr size_t kBlockPayloadAt = 12;
inline constexpr size_t kBlockPayloadBytes = 68;
// The two-word request of the register pair.
inline constexpr size_t kWordBodyBytes = 8;

struct KsBlock {
  uint32_t target = 0;
  uint32_t sent = 0;
  uint32_t read = 0;
  std::span<const uint8_t> payload;  // the sent bytes
};

// Null when the body is too short or a count exceeds the payload.
std::optional<KsBlock> ParseBlock(std::span<const uint8_t> body);
// Replaces the payload of a get's body (already checked to be a block) with data.
void PutPayload(std::span<uint8_t> body, std::span<const uint8_t> data);

}  // namespace emu
