#include "emu/ks_front_end.h"

#include <algorithm>

namespace emu {

uint32_t BodyWord(std::span<const uint8_t> body, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= uint32_t{body[at + i]} << (8 * i);
  return value;
}

void PutBodyWord(std::span<uint8_t> body, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    body[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::optional<SelectedRegister::Selection> SelectedRegister::Take() {
  const auto selection = selection_;
  selection_.reset();
  return selection;
}

bool SelectedRegister::Read(Chip& chip, std::span<uint8_t> body) {
  if (body.size() < kWordBodyBytes) return false;
  const auto selection = Take();
  if (!selection) return false;
  PutBodyWord(body, 0, chip.RegRead(selection->index, selection->len));
  PutBodyWord(body, 4, 0);
  return true;
}

bool SelectedRegister::Write(Chip& chip, std::span<const uint8_t> body) {
  if (body.size() < kWordBodyBytes) return false;
  const auto selection = Take();
  if (!selection) return false;
  chip.RegWrite(selection->index, selection->len, BodyWord(body, 0));
  return true;
}

std::optional<KsBlock> ParseBlock(std::span<const uint8_t> body) {
  if (body.size() < kBlockBodyBytes) return std::nullopt;
  const uint32_t sent = BodyWord(body, 4);
  const uint32_t read = BodyWord(body, 8);
  if (sent > kBlockPayloadBytes || read > kBlockPayloadBytes) return std::nullopt;
  return KsBlock{.target = BodyWord(body, 0),
                 .sent = sent,
                 .read = read,
                 .payload = body.subspan(kBlockPayloadAt, sent)};
}

void PutPayload(std::span<uint8_t> body, std::span<const uint8_t> data) {
  const auto payload = body.subspan(kBlockPayloadAt, kBlockPayloadBytes);
  std::fill(std::copy(data.begin(), data.end(), payload.begin()), payload.end(), uint8_t{0});
}

}  // namespace emu
