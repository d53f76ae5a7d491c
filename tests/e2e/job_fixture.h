// What the job commands' end-to-end tests share: firmware images, an emulated bridge whose
// memories live in a state folder, and the memory images the jobs are expected to leave.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pelirow_process.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace e2e {

using testing_support::Bytes;

inline constexpr size_t kEepromBytes = 32 * 1024;  // the emulator's default part
inline constexpr size_t kFlashBytes = 512 * 1024;  // its default flash, ef3013

using testing_support::Pattern;
// A firmware image of size bytes with its checksum in bytes 0 to 3.
Bytes Firmware(size_t size, uint8_t seed);
// Puts the checksum of bytes 4 on into bytes 0 to 3.
void Stamp(Bytes& image);
// A USB string descriptor of text at `at`.
void PutString(Bytes& bytes, size_t at, std::u16string_view text);
// A generation-5 chip's boot code whose configuration block (8 KiB into the code) names the
// device, for `two-image`: IDs 1209:3100, strings "Cámara", "Orvex", "SN-0042" and "Fourth".
Bytes Gen5Firmware();
// Copies bytes into memory at address.
void Put(Bytes& memory, size_t address, const Bytes& bytes);
// "" when equal, otherwise where and how they first differ.
std::string Difference(const Bytes& actual, const Bytes& expected);
// The values written to GPIO register 0x80 in a wire trace of a generation-1 HID device.
std::vector<uint8_t> GpioWrites(const std::string& trace);
std::vector<std::string> Lines(const std::string& text);

// One SPI flash command in a wire trace of a HID device: its opcode and, for the commands that
// carry one, its 24-bit address.
struct FlashCommand {
  uint8_t opcode = 0;
  uint32_t address = 0;
};
std::vector<FlashCommand> FlashCommands(const std::string& trace);

class JobTest : public ::testing::Test {
 protected:
  JobTest();
  void SetUp() override;

  // Runs pelirow with one emulated device: device is its transport and settings ("hid",
  // "hid,boot=flash"), to which the state folder is added.
  ProcessResult Run(const std::string& device, std::vector<std::string> args) const;

  // The device's memories, as they stand between runs.
  Bytes Eeprom() const;
  Bytes Flash() const;
  void SetEeprom(const Bytes& bytes) const;
  void SetFlash(const Bytes& bytes) const;

  std::string Path(const std::string& name) const;
  std::string Text(const std::string& name) const;
  // Writes a file into the test's folder; returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

  testing_support::TempDir dir_;
  std::filesystem::path state_;
};

}  // namespace e2e
