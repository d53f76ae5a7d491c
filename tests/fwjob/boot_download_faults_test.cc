// Boot downloads cut short (unplug, power cut) and under random transfer failures, on the
// virtual clock: the boot memory must always hold the old boot state, the new validated image
// behind its header, or (where the worker removes it on purpose) no signature at all, and a
// success is reported exactly when the new image is in place. The cut points no tool can protect
// are named where they are allowed.
//
// Runs of more than a few hundred transfers (the erasing ones: a 4 KiB fill, sixteen sector
// erases) are cut at strided points, and at every one of their last transfers, where the header
// is written; shorter runs are cut at every transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "boot_download_fixture.h"
#include "fwjob/boot_memory.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_layout.h"
#include "platform/clock.h"

using namespace fwjob;

namespace fwjob_test {
namespace {

constexpr uint32_t kImageBytes = 200;
constexpr uint64_t kSamples = 120;   // strided cut points per run
constexpr uint64_t kDenseTail = 80;  // every cut point over the end of a run
constexpr uint8_t kSignature = 0x26;
// At 1 ms a transfer, the EEPROM's 5 ms write cycle and the flash's erase times cost a few polls
// each instead of hundreds, so a run is short enough to be cut at many points.
constexpr const char* kTiming = ",timing=usb-fs";

// A device that has gone fails every transfer at once; its retries would poll the tick count
// for 3000 ms of 1 us reads. While it is gone, each read counts 50 ms instead.
class GoneFastClock : public port::Clock {
 public:
  GoneFastClock(port::VirtualClock& base, std::function<bool()> gone)
      : base_(base), gone_(std::move(gone)) {}
  uint32_t TickCount() override {
    if (gone_()) base_.Advance(50'000);
    return base_.TickCount();
  }
  void Sleep(uint32_t ms) override { base_.Sleep(ms); }

 private:
  port::VirtualClock& base_;
  std::function<bool()> gone_;
};

enum class State { kOld, kNew, kNoSignature, kBad };

const char* Name(State s) {
  switch (s) {
    case State::kOld:
      return "old";
    case State::kNew:
      return "new";
    case State::kNoSignature:
      return "no signature";
    case State::kBad:
      return "BAD";
  }
  return "?";
}

// Where a download's bytes are and what they must read: the header and, per page, ranges.
struct Range {
  uint32_t at;
  Bytes bytes;
};
struct BootState {
  Bytes header;
  std::vector<Range> ranges;
};

bool Holds(std::span<const uint8_t> memory, const BootState& state) {
  if (Slice(memory, 0, 4) != state.header) return false;
  return std::all_of(state.ranges.begin(), state.ranges.end(), [&](const Range& r) {
    return Slice(memory, r.at, r.bytes.size()) == r.bytes;
  });
}

State Classify(std::span<const uint8_t> memory, const BootState& old, const BootState& fresh) {
  if (Holds(memory, fresh)) return State::kNew;
  if (Holds(memory, old)) return State::kOld;
  if (memory[0] != kSignature) return State::kNoSignature;
  return State::kBad;
}

struct Scenario {
  std::string device;  // without the fault
  FwWorkerFn worker;
  uint8_t layout;
  BootState old;    // written into the memory before the run
  Bytes image;      // the file
  BootState fresh;  // what a successful run leaves
  bool flash;
};

struct Cut {
  uint64_t k;
  State state;
  bool ok;
  bool accessFail;
};

class BootDownloadFaultTest : public BootDownloadTest {
 protected:
  std::span<uint8_t> Memory(bool flash) { return flash ? Flash() : Eeprom(); }

  // Attaches the device, writes the old state, loads the job and runs the worker.
  Posts RunScenario(const Scenario& s, const std::string& fault) {
    Attach({s.device + kTiming + fault});
    GoneFastClock clock(Clock(), [this] { return !Chip().Present(); });
    port::InstallClock(&clock);
    ReleaseWriteProtect();
    const std::span<uint8_t> memory = Memory(s.flash);
    std::copy(s.old.header.begin(), s.old.header.end(), memory.begin());
    for (const Range& r : s.old.ranges)
      std::copy(r.bytes.begin(), r.bytes.end(), memory.begin() + r.at);
    Load(s.image, s.layout, 0x05);
    workerStart_ = Transfers();
    const Posts posts = Run(s.worker);
    port::InstallClock(&Clock());  // the session's own, which it restores from
    return posts;
  }

  // Every sampled cut point of the scenario's run, with the state it left.
  std::vector<Cut> Cuts(const Scenario& s, const std::string& fault) {
    const Posts clean = RunScenario(s, "");
    const uint64_t opening = workerStart_;
    EXPECT_TRUE(HasCode(clean, PROG_DOWNLOAD_OK));
    EXPECT_EQ(Classify(Memory(s.flash), s.old, s.fresh), State::kNew);
    const uint64_t end = Transfers();
    const uint64_t stride = std::max<uint64_t>(1, (end - opening) / kSamples);

    std::vector<uint64_t> ks;
    for (uint64_t k = opening; k + kDenseTail < end; k += stride)
      ks.push_back(k);
    for (uint64_t k = end > kDenseTail ? end - kDenseTail : opening; k <= end; ++k)
      ks.push_back(k);

    std::vector<Cut> cuts;
    for (const uint64_t k : ks) {
      const Posts posts = RunScenario(s, "," + fault + "=" + std::to_string(k));
      cuts.push_back({k, Classify(Memory(s.flash), s.old, s.fresh),
                      HasCode(posts, PROG_DOWNLOAD_OK), HasCode(posts, PROG_ACCESS_FAIL)});
    }
    return cuts;
  }

 private:
  uint64_t workerStart_ = 0;
};

// Flash programs are confirmed by polling the part's status: a cut after the header's program
// command but before its confirmation leaves the new header in place and reports a failure.
// That is the safe side; a success is never reported without the new state.
constexpr size_t kFlashConfirmCuts = 16;

std::string Describe(const Cut& c);

// The new state appears once, at the end: every cut from the first that leaves it leaves it
// too, success is reported only over it, and only the confirmation window may leave it
// unreported.
void ExpectNewOnlyAtTheEnd(const std::vector<Cut>& cuts, size_t confirmWindow) {
  const auto firstNew =
      std::find_if(cuts.begin(), cuts.end(), [](const Cut& c) { return c.state == State::kNew; });
  size_t unreported = 0;
  for (auto c = cuts.begin(); c != cuts.end(); ++c) {
    SCOPED_TRACE(Describe(*c));
    EXPECT_EQ(c->state == State::kNew, c >= firstNew);
    if (c->ok) {
      EXPECT_EQ(c->state, State::kNew);
    } else if (c->state == State::kNew) {
      ++unreported;
    }
  }
  EXPECT_LE(unreported, confirmWindow);
}

std::string Describe(const Cut& c) {
  return "cut after transfer " + std::to_string(c.k) + ": " + Name(c.state) +
         (c.ok ? ", reported OK" : "") + (c.accessFail ? ", access failure" : "");
}

// A file whose checksum starts with the signature byte: written as it stands it would make a
// valid-looking header over a half-written image.
Bytes ImageWithSignatureChecksum() {
  Bytes image = FirmwareImage(kImageBytes, 1);
  for (uint16_t n = 0; image[0] != kSignature; ++n) {
    image[4] = static_cast<uint8_t>(n);
    image[5] = static_cast<uint8_t>(n >> 8);
    Stamp(image);
  }
  return image;
}

// Unplugged at any transfer of an erasing EEPROM download: until the header is written the
// run ends in an access failure without a new header; from then on it reports success with the
// new image in place.
TEST_F(BootDownloadFaultTest, EepromBootDownloadUnplugged) {
  const Bytes old = FirmwareImage(kImageBytes, 0x70);
  const Bytes image = ImageWithSignatureChecksum();
  const Bytes oldHeader = {kSignature, 0x00, 0x01, 0x00};
  const Bytes newHeader = {kSignature, 0x00, 0x05, 0x00};
  const Scenario s{"hid,eeprom=4k",
                   &BootDownloadEepromWorker,
                   1,
                   {oldHeader, {{4, Bytes(old.begin() + 4, old.end())}}},
                   image,
                   {newHeader, {{4, Bytes(image.begin() + 4, image.end())}}},
                   false};
  const std::vector<Cut> cuts = Cuts(s, "unplug-after");
  const auto firstOk = std::find_if(cuts.begin(), cuts.end(), [](const Cut& c) { return c.ok; });
  ASSERT_NE(firstOk, cuts.end());
  EXPECT_GE(firstOk->k + 16, cuts.back().k) << "success reported well before the header write";
  for (auto c = cuts.begin(); c != cuts.end(); ++c) {
    SCOPED_TRACE(Describe(*c));
    if (c < firstOk) {
      EXPECT_TRUE(c->accessFail);
      EXPECT_FALSE(c->ok);
      EXPECT_TRUE(c->state == State::kOld || c->state == State::kNoSignature);
    } else {
      EXPECT_TRUE(c->ok);
      EXPECT_FALSE(c->accessFail);
      EXPECT_EQ(c->state, State::kNew);
    }
  }
}

// Page-alternating EEPROM downloads on every two-page layout, in both directions: a power cut
// anywhere leaves the previously active page active and intact, or the new page active and
// validated, and success is reported exactly for the latter.
TEST_F(BootDownloadFaultTest, EepromPageDownloadPowerCut) {
  for (const uint8_t layout : {0, 2, 4, 6, 7}) {
    const EepromLayout& l = kEepromLayouts[layout];
    for (const uint8_t active : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << "layout " << int{layout} << ", Page_" << int{active} << " active");
      const uint32_t oldAt = active ? l.page1Offset : 0;
      const uint32_t newAt = active ? 0 : l.page1Offset;
      const Bytes old = FirmwareImage(kImageBytes, 0x30);
      const Bytes image = FirmwareImage(kImageBytes, 0x31);
      const Bytes oldHeader = {kSignature, static_cast<uint8_t>(oldAt >> 8), 0x01, 0x00};
      const Bytes newHeader = {kSignature, static_cast<uint8_t>(newAt >> 8),
                               Fw_EepromFlagByte(layout, 0x05), 0x00};
      const Scenario s{"hid,eeprom=32k",
                       &PageDownloadEepromWorker,
                       layout,
                       {oldHeader, {{oldAt + 4, Bytes(old.begin() + 4, old.end())}}},
                       image,
                       {newHeader, {{newAt + 4, Bytes(image.begin() + 4, image.end())}}},
                       false};
      const std::vector<Cut> cuts = Cuts(s, "power-cut-after");
      for (const Cut& c : cuts)
        EXPECT_TRUE(c.state == State::kOld || c.state == State::kNew) << Describe(c);
      ExpectNewOnlyAtTheEnd(cuts, 0);
    }
  }
}

// Single-page layouts remove the signature while they rewrite: a cut leaves the old state (before
// the first write), no signature, or the new image behind its header.
TEST_F(BootDownloadFaultTest, SinglePageDownloadsPowerCut) {
  const Bytes old = FirmwareImage(kImageBytes, 0x50);
  const Bytes image = FirmwareImage(kImageBytes, 0x51);
  const Bytes eepromOld = {kSignature, 0x00, 0x01, 0x00};
  const Bytes flashOld = {kSignature, 0x50, 0x01, 0x00};
  const Bytes eepromNew = {kSignature, 0x00, 0x05, 0x00};
  const Bytes flashNew = {kSignature, 0x50, 0x05, 0x00};
  const std::vector<Scenario> scenarios = {
      {"hid,eeprom=4k",
       &PageDownloadEepromWorker,
       1,
       {eepromOld, {{4, Bytes(old.begin() + 4, old.end())}}},
       image,
       {eepromNew, {{4, Bytes(image.begin() + 4, image.end())}}},
       false},
      {"hid,boot=flash",
       &PageDownloadFlashWorker,
       3,
       {flashOld, {{0x5004, Bytes(old.begin() + 4, old.end())}}},
       image,
       {flashNew, {{0x5004, Bytes(image.begin() + 4, image.end())}}},
       true},
      // The erasing flash download takes the header away first of all.
      {"hid,boot=flash",
       &BootDownloadFlashWorker,
       1,
       {flashOld, {{0x5000, old}}},
       image,
       {flashNew, {{0x5000, image}, {0x1000, Bytes(image.begin() + 0x54, image.begin() + 200)}}},
       true},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.device + " layout " + std::to_string(s.layout));
    const std::vector<Cut> cuts = Cuts(s, "power-cut-after");
    for (const Cut& c : cuts)
      EXPECT_NE(c.state, State::kBad) << Describe(c);
    ExpectNewOnlyAtTheEnd(cuts, s.flash ? kFlashConfirmCuts : 0);
  }
}

// Page-alternating flash downloads. Two windows are open by the format itself: the header
// sector between its erase and its program (no signature, over the new validated page), and,
// with layout 0, the shared sector between its erase and the rewriting of the kept page (old
// header over a damaged old page). Every other cut point leaves the old or the new state.
TEST_F(BootDownloadFaultTest, FlashPageDownloadPowerCut) {
  for (const uint8_t layout : {0, 2}) {
    const EepromLayout& l = kEepromLayouts[layout];
    for (const uint8_t active : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << "layout " << int{layout} << ", Page_" << int{active} << " active");
      const uint32_t oldAt = 0x5000 + (active ? l.page1Offset : 0);
      const uint32_t newAt = 0x5000 + (active ? 0 : l.page1Offset);
      const unsigned newPage = active ? 0 : 1;
      const Bytes old = FirmwareImage(kImageBytes, 0x60);
      const Bytes image = FirmwareImage(kImageBytes, 0x61);
      const Bytes oldHeader = {kSignature, static_cast<uint8_t>(oldAt >> 8), 0x01, 0x00};
      const Bytes newHeader = {kSignature, static_cast<uint8_t>(newAt >> 8), 0x05, 0x00};
      auto config = [](const Bytes& b) { return Bytes(b.begin() + 0x54, b.begin() + 200); };
      const Range newPageBytes{newAt + 4, Bytes(image.begin() + 4, image.end())};
      const Range newConfig{kFlashConfigBlockAddr[newPage], config(image)};
      const Scenario s{"hid,boot=flash",
                       &PageDownloadFlashWorker,
                       layout,
                       {oldHeader,
                        {{oldAt + 4, Bytes(old.begin() + 4, old.end())},
                         {kFlashConfigBlockAddr[1 - newPage], config(old)}}},
                       image,
                       {newHeader, {newPageBytes, newConfig}},
                       true};
      const std::vector<Cut> cuts = Cuts(s, "power-cut-after");
      // Each window is one stretch of cut points: the header window right before the new
      // state, the shared-sector window while the old header still stands.
      std::vector<size_t> header;
      std::vector<size_t> shared;
      for (size_t i = 0; i < cuts.size(); ++i) {
        if (cuts[i].state == State::kNoSignature) header.push_back(i);
        if (cuts[i].state == State::kBad) shared.push_back(i);
      }
      ASSERT_FALSE(header.empty()) << "the header sector is erased before it is programmed";
      EXPECT_EQ(header.back() - header.front() + 1, header.size());
      EXPECT_EQ(cuts[header.back() + 1].state, State::kNew);
      if (layout == 0) {
        ASSERT_FALSE(shared.empty());
        EXPECT_EQ(shared.back() - shared.front() + 1, shared.size());
        EXPECT_LT(shared.back(), header.front());
        // Once the kept page is programmed back the old state stands again until the header.
        for (size_t i = shared.back() + 1; i < header.front(); ++i)
          EXPECT_EQ(cuts[i].state, State::kOld) << Describe(cuts[i]);
        EXPECT_LT(shared.back() + 1, header.front());
      } else {
        EXPECT_TRUE(shared.empty()) << "only layout 0 shares a sector between its pages";
      }
      // Checked on the memory each window leaves, by rerunning the cut points in it.
      for (const Cut& c : cuts) {
        if (c.state != State::kNoSignature && c.state != State::kBad) continue;
        SCOPED_TRACE(Describe(c));
        RunScenario(s, ",power-cut-after=" + std::to_string(c.k));
        if (c.state == State::kNoSignature) {
          EXPECT_EQ(Slice(Flash(), 0, 4), Bytes(4, 0xFF));
          EXPECT_EQ(Slice(Flash(), newPageBytes.at, newPageBytes.bytes.size()), newPageBytes.bytes);
          EXPECT_EQ(Slice(Flash(), newConfig.at, newConfig.bytes.size()), newConfig.bytes);
        } else {
          EXPECT_EQ(Slice(Flash(), 0, 4), oldHeader);
        }
      }
    }
  }
}

// Random transfer failures: whatever the outcome, a success is never reported over an image
// that differs from the file.
TEST_F(BootDownloadFaultTest, FlakyTransfersNeverPassABadImage) {
  const Bytes old = FirmwareImage(kImageBytes, 0x20);
  const Bytes image = FirmwareImage(kImageBytes, 0x21);
  const std::vector<Scenario> scenarios = {
      {"hid,eeprom=4k",
       &BootDownloadEepromWorker,
       1,
       {{0xFF, 0xFF, 0xFF, 0xFF}, {}},
       image,
       {{kSignature, 0x00, 0x05, 0x00}, {{4, Bytes(image.begin() + 4, image.end())}}},
       false},
      {"hid,eeprom=4k",
       &PageDownloadEepromWorker,
       0,
       {{kSignature, 0x00, 0x01, 0x00}, {{4, Bytes(old.begin() + 4, old.end())}}},
       image,
       {{kSignature, 0x08, 0x05, 0x00}, {{0x0804, Bytes(image.begin() + 4, image.end())}}},
       false},
      {"hid,boot=flash",
       &BootDownloadFlashWorker,
       1,
       {{0xFF, 0xFF, 0xFF, 0xFF}, {}},
       image,
       {{kSignature, 0x50, 0x05, 0x00}, {{0x5000, image}}},
       true},
      {"hid,boot=flash",
       &PageDownloadFlashWorker,
       0,
       {{kSignature, 0x50, 0x01, 0x00}, {{0x5004, Bytes(old.begin() + 4, old.end())}}},
       image,
       {{kSignature, 0x58, 0x05, 0x00}, {{0x5804, Bytes(image.begin() + 4, image.end())}}},
       true},
  };
  for (const Scenario& s : scenarios) {
    int passed = 0;
    for (int seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(s.device + " layout " + std::to_string(s.layout) + " seed " +
                   std::to_string(seed));
      const Posts posts = RunScenario(s, ",flaky=0.0005,seed=" + std::to_string(seed));
      if (!HasCode(posts, PROG_DOWNLOAD_OK)) continue;
      ++passed;
      EXPECT_EQ(Classify(Memory(s.flash), s.old, s.fresh), State::kNew);
    }
    EXPECT_GT(passed, 0) << s.device << ": no run got through; the rate is too high to test";
  }
}

}  // namespace
}  // namespace fwjob_test
