/*
 * Builds the firmware images that the job tests feed to pelirow, turns its wire traces back into
 * values and flash commands, and runs it against an emulated device. Images are filled first and
 * stamped last, because the checksum covers what was filled in. Run hands the state folder to the
 * emulator, and the memory getters and setters use files in that same folder, so a test seeds a
 * memory before a run and reads it back after.
 */
#include "e2e/job_fixture.h"

#include <cctype>

#include <cstdio>
#include <sstream>

#include "fwjob/crc32.h"
#include "support/bytes.h"

namespace e2e {

namespace fs = std::filesystem;

Bytes Firmware(size_t size, uint8_t seed) {
  Bytes image = Pattern(size, seed);
  Stamp(image);
  return image;
}

void Stamp(Bytes& image) {
  // The checksum leaves out its own four bytes, so stamping twice gives the same image. It is
  // stored low byte first: 0x11223344 becomes 44 33 22 11. An image under 4 bytes would make the
  // size wrap round.
  const uint32_t crc = fwjob::fwjob_Crc32(0, image.data() + 4, image.size() - 4);
  for (size_t i = 0; i < 4; ++i)
    image[i] = static_cast<uint8_t>(crc >> (8 * i));
}

void PutString(Bytes& bytes, size_t at, std::u16string_view text) {
  // The length counts the two header bytes and two per UTF-16 unit, so "Orvex" gives 12. More than
  // 126 units would overflow the byte.
  bytes[at] = static_cast<uint8_t>(2 + 2 * text.size());
  bytes[at + 1] = 3;
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[at + 2 + 2 * i] = static_cast<uint8_t>(text[i]);
    bytes[at + 3 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
  }
}

Bytes Gen5Firmware() {
  Bytes image = Firmware(0x3004, 7);
  const size_t block = 4 + 0x2000;
  std::fill(image.begin() + block, image.begin() + block + 320, 0x00);
  Put(image, block, {0x09, 0x12, 0x67, 0x95, 0x07, 0x01, 0x09, 0x12, 0x00, 0x31});
  PutString(image, block + 0x00A, u"Orvex");
  PutString(image, block + 0x048, u"C\u00e1mara");
  PutString(image, block + 0x086, u"SN-0042");
  PutString(image, block + 0x0E0, u"Fourth");
  // Firmware stamped the image before the block was changed, so that checksum no longer holds.
  Stamp(image);
  return image;
}

// Overwrites in place and never grows memory, so address plus the length must stay within it.
void Put(Bytes& memory, size_t address, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), memory.begin() + static_cast<ptrdiff_t>(address));
}

std::string Difference(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size()) {
    return std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size());
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      char text[64];
      std::snprintf(text, sizeof text, "first difference at 0x%zx: 0x%02x, expected 0x%02x", i,
                    actual[i], expected[i]);
      return text;
    }
  }
  return "";
}

std::vector<uint8_t> GpioWrites(const std::string& trace) {
  // A one-byte register write: report 0x93 with the register's low byte, the length, the value.
  const std::string write = "hid set 93 80 01 ";
  std::vector<uint8_t> values;
  for (const std::string& line : Lines(trace)) {
    const size_t at = line.find(write);
    if (at == std::string::npos) continue;
    values.push_back(
        static_cast<uint8_t>(std::stoul(line.substr(at + write.size(), 2), nullptr, 16)));
  }
  return values;
}

// Walks the trace as a small state machine. A 0x87 report starting with 0x0B marks the next 0x93
// report as SPI bytes, and that report opens a new entry only if chip select was released. Two
// such reports with end flags 0 and then 1 therefore give one entry, not two.
std::vector<FlashCommand> FlashCommands(const std::string& trace) {
  std::vector<FlashCommand> commands;
  bool write_phase = false;  // the last short command announced SPI bytes on report 0x93
  bool selected = false;     // chip select held: the next bytes continue a command
  for (const std::string& line : Lines(trace)) {
    // Without " set " the sum wraps round to 4, and the clamp to the line's size keeps substr from
    // throwing; the check below then drops the line.
    std::istringstream in(line.substr(std::min(line.size(), line.find(" set ") + 5)));
    if (line.find(" hid set ") == std::string::npos) continue;
    const auto is_byte = [](const std::string& word) {
      return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
             std::isxdigit(static_cast<unsigned char>(word[1]));
    };
    std::vector<uint8_t> data;
    std::string word;
    if (!(in >> word) || !is_byte(word)) continue;
    const auto report = std::stoul(word, nullptr, 16);
    // The bytes end at the result word ("ok", "failed", ...).
    while (in >> word && is_byte(word))
      data.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    if (report == 0x87 && !data.empty()) {
      write_phase = data[0] == 0x0B;
      // With a nonzero fourth byte this command releases chip select too, so the next SPI bytes
      // begin a new entry.
      if (data[0] == 0x0A && data.size() >= 4 && data[3] != 0) selected = false;
    } else if (report == 0x93 && write_phase && data.size() >= 4) {
      // target, count, end flag, the bytes
      if (!selected) {
        FlashCommand command{data[3], 0};
        if (data[1] >= 4) command.address = (data[4] << 16) | (data[5] << 8) | data[6];
        commands.push_back(command);
      }
      selected = data[2] == 0;
      write_phase = false;
    }
  }
  return commands;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// dir_ is declared ahead of state_, so it already exists when its path is used here.
JobTest::JobTest() : state_(dir_.path() / "device") {}

void JobTest::SetUp() {
  ASSERT_FALSE(PelirowPath().empty()) << "PELIROW_BIN_DIR is not set (run through ctest)";
  fs::create_directory(state_);
}

ProcessResult JobTest::Run(const std::string& device, std::vector<std::string> args) const {
  // args is a copy, so the caller's list stays as it was. The option goes ahead of the command and
  // of whatever options the caller put first.
  args.insert(args.begin(), {"--emulate", device + ",state=" + state_.string()});
  return RunPelirow(args);
}

Bytes JobTest::Eeprom() const {
  return testing_support::ReadFileBytes(state_ / "eeprom.bin");
}

Bytes JobTest::Flash() const {
  return testing_support::ReadFileBytes(state_ / "flash.bin");
}

void JobTest::SetEeprom(const Bytes& bytes) const {
  testing_support::WriteFileBytes(state_ / "eeprom.bin", bytes);
}

void JobTest::SetFlash(const Bytes& bytes) const {
  testing_support::WriteFileBytes(state_ / "flash.bin", bytes);
}

std::string JobTest::Path(const std::string& name) const {
  return (dir_.path() / name).string();
}

std::string JobTest::Text(const std::string& name) const {
  const Bytes bytes = testing_support::ReadFileBytes(Path(name));
  return std::string(bytes.begin(), bytes.end());
}

std::string JobTest::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = Path(name);
  testing_support::WriteFileBytes(path, bytes);
  return path;
}

}  // namespace e2e
