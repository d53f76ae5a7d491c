// A table of requests run against a freshly attached emulated bridge, each with the outcome and
// the wire trace it must leave.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "emulated_library.h"
#include "wire_bytes.h"

namespace devlib_test {

using ChipStep = std::function<void(emu::Chip&)>;

// A setup that puts bytes into the EEPROM at an address.
inline ChipStep EepromHolds(size_t at, Bytes bytes) {
  return [at, bytes](emu::Chip& chip) {
    std::copy(bytes.begin(), bytes.end(), chip.eeprom().memory().begin() + at);
  };
}

struct WireCase {
  const char* name;
  const char* device;  // the `--emulate` string
  ChipStep setup{};    // before the request
  std::function<std::string()> run{};
  std::string outcome{};  // what run returns
  Lines trace{};
  ChipStep verify{};  // what the device holds afterwards
};

class WireCaseTest : public EmulatedLibraryTest {
 protected:
  void Check(const std::vector<WireCase>& cases) {
    for (const WireCase& c : cases) {
      SCOPED_TRACE(c.name);
      Attach({c.device});
      if (c.setup) c.setup(Chip());
      EXPECT_EQ(c.run(), c.outcome);
      EXPECT_THAT(TakeTrace(), ::testing::ElementsAreArray(c.trace));
      if (c.verify) c.verify(Chip());
    }
  }
};

}  // namespace devlib_test
