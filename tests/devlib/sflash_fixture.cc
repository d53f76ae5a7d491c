#include "sflash_fixture.h"

#include <cstdlib>
#include <iterator>

namespace devlib_test {
namespace {

constexpr uint8_t kSpiReadCommand = 0x0A;
constexpr uint8_t kSpiWriteCommand = 0x0B;

struct TraceLine {
  std::string op;  // "set" or "get"
  uint8_t report = 0;
  std::vector<uint8_t> data;
  bool ok = false;
};

// "0 hid set 87 0b 00 00 00 ok" -> set, 0x87, {0b 00 00 00}, ok
std::optional<TraceLine> ParseLine(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
  if (words.size() < 5 || words[1] != "hid") return std::nullopt;
  TraceLine line;
  line.op = words[2];
  line.report = static_cast<uint8_t>(std::strtoul(words[3].c_str(), nullptr, 16));
  line.ok = words.back() == "ok";
  for (size_t i = 4; i + 1 < words.size(); ++i) {
    if (words[i] != "->")
      line.data.push_back(static_cast<uint8_t>(std::stoul(words[i], nullptr, 16)));
  }
  return line;
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::vector<std::string> SpiSteps(const std::string& trace) {
  std::vector<std::string> steps;
  std::istringstream in(trace);
  uint8_t command = 0;
  for (std::string text; std::getline(in, text);) {
    const std::optional<TraceLine> line = ParseLine(text);
    if (!line || !line->ok || line->op != "set" || line->data.empty()) continue;
    if (line->report == 0x87) {
      command = line->data[0];
      if (command == kSpiReadCommand && line->data.size() >= 4) {
        steps.push_back("read " + std::to_string(line->data[2]) + (line->data[3] ? " end" : ""));
      }
    } else if (line->report == 0x93 && command == kSpiWriteCommand && line->data.size() >= 3) {
      // target, length, end flag, then the bytes
      steps.push_back("write" + Hex(line->data, 3, line->data[1]) + (line->data[2] ? " end" : ""));
      command = 0;
    }
  }
  return steps;
}

}  // namespace devlib_test
