/*
 * Drives the library's public entry points over fake bridges: initialisation finds the devices and
 * fills g_library, the getters read from that table, and closing empties it. Some tests look into
 * g_library directly, because the table keeps chip generations after a close while the getters no
 * longer answer from it. One test puts a video-class device into the table by hand to reach the
 * path getters, and the last checks the parsing of ids from paths without any device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "devlib/base/vid_pid.h"
#include "hid_fixture.h"
#include "support/fake_ks.h"

namespace devlib_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using namespace devlib;

class InitTest : public HidLibraryTest {
 protected:
  // Each bridge answers every get with its chip id in reply byte 0; absent ones refuse.
  void AnswerChipIds(std::map<std::string, uint8_t> ids) {
    // The map is captured by value because the fake calls this long after the function has
    // returned.
    hid.OnGet([ids](const std::string& path, std::span<uint8_t> buffer) {
      const auto found = ids.find(path);
      if (found == ids.end()) return false;
      buffer[0] = found->second;
      return true;
    });
  }
};

TEST_F(InitTest, FindsHidBridgesAndReadsEachChipGeneration) {
  hid.AddBridges(4);
  // bridge-3 is left out, so its gets are refused: it is still counted as a device, but its
  // generation stays 0.
  AnswerChipIds({{"bridge-0", 0xB7}, {"bridge-1", 0xC1}, {"bridge-2", 0xA0}});

  EXPECT_EQ(ovVidHidCls_Init(), 1);
  EXPECT_EQ(ovVidHidCls_GetDevKind(), 2);
  EXPECT_EQ(ovVidHidCls_GetDevCount(), 4);
  EXPECT_EQ(g_library.devices[0].ChipGen, 5);
  EXPECT_EQ(g_library.devices[1].ChipGen, 6);
  EXPECT_EQ(g_library.devices[2].ChipGen, 1);
  // No answer, asked again for a second: unknown, never a guessed generation 1.
  EXPECT_EQ(g_library.devices[3].ChipGen, 0);
  EXPECT_GE(clock.ElapsedUs(), 1000000u);
  // Exactly two lines: the bridge that never answered does not add one.
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("LibBuildTime"));
  EXPECT_EQ(lines[1], "ovVidHidCls_Init Is HID Device");

  uint8_t gen = 0;
  EXPECT_EQ(ovVidHidCls_GetDevChipGen(1, &gen), 1);
  EXPECT_EQ(gen, 6);
}

TEST_F(InitTest, NothingFoundLeavesTheLibraryClosed) {
  // Its only feature report is 0x01, so it must not be taken for a bridge, and whatever was opened
  // to find that out has to be closed again.
  hid.AddDevice({.path = "keyboard",
                 .report_descriptor = testing_support::FeatureReportDescriptor({{0x01, 8}})});
  EXPECT_EQ(ovVidHidCls_Init(), 0);
  EXPECT_EQ(ovVidHidCls_GetDevKind(), 0);
  EXPECT_EQ(ovVidHidCls_GetDevCount(), 0);
  EXPECT_THAT(log.Lines(), Contains("No found HID Device."));
  EXPECT_EQ(hid.LiveHandles(), 0);
}

TEST_F(InitTest, InitExTriesOnlyTheKindAsked) {
  hid.AddBridges(1);
  for (const uint8_t kind : {0, 1, 3, 4, 5}) {
    // Converted to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(int{kind});
    EXPECT_EQ(ovVidHidCls_Init_Ex(kind), 0);
    EXPECT_EQ(ovVidHidCls_GetDevKind(), 0);
  }
  EXPECT_THAT(hid.Opens(), IsEmpty());  // no kind but HID can find anything yet

  log.Clear();
  EXPECT_EQ(ovVidHidCls_Init_Ex(2), 1);
  EXPECT_EQ(ovVidHidCls_GetDevCount(), 1);
  EXPECT_EQ(log.Lines().back(), "ovVidHidCls_Init_Ex Is HID Device");
}

TEST_F(InitTest, UnInitClosesEverythingButKeepsWhatTheTableRemembers) {
  hid.AddBridges(2);
  AnswerChipIds({{"bridge-0", 0xC0}, {"bridge-1", 0xC0}});
  ASSERT_EQ(ovVidHidCls_Init(), 1);
  ASSERT_EQ(ovVidHidCls_Init(), 1);  // a second initialisation closes the first
  // Two and not four: the handles of the first initialisation were given back.
  EXPECT_EQ(hid.LiveHandles(), 2);

  ovVidHidCls_UnInit();
  EXPECT_EQ(hid.LiveHandles(), 0);
  EXPECT_EQ(ovVidHidCls_GetDevCount(), 0);
  EXPECT_EQ(ovVidHidCls_GetDevKind(), 0);
  EXPECT_EQ(g_library.devices[1].Handle, nullptr);
  EXPECT_EQ(g_library.devices[1].ChipGen, 6);
  EXPECT_EQ(g_hid_handle_set.Count, 0u);

  hid.ClearTransfers();
  uint8_t gen = 0;
  // The call fails and yet overwrites gen with 1, although the table still holds 6. Callers have
  // to look at the result before they use the value.
  EXPECT_EQ(ovVidHidCls_GetDevChipGen(0, &gen), 0);
  EXPECT_EQ(gen, 1);
  EXPECT_THAT(hid.Transfers(), IsEmpty());
  ovVidHidCls_UnInit();  // closing a closed library is harmless
}

TEST_F(InitTest, DevicePathIsAnsweredForVideoClassDevicesOnly) {
  hid.AddBridges(1);
  ASSERT_EQ(ovVidHidCls_Init(), 1);
  std::array<char16_t, kDevPathOutChars> out;
  // The marker shows that a refused call leaves the buffer alone.
  out.fill(u'x');
  EXPECT_EQ(ovVidHidCls_GetDevPath(0, out), 0);
  EXPECT_EQ(out[0], u'x');
  ovVidHidCls_UnInit();

  // A video-class slot as the video-class discovery leaves it.
  // The table owns the control's one reference; the close gives it back.
  auto* filter = new testing_support::FakeKsControl({});
  const std::u16string path = u"\\\\?\\usb#vid_0c4d&pid_3420&mi_00#6&1";
  g_library.device_kind = DeviceKind::VideoClass;
  g_library.device_count = 1;
  // Handle is a plain void pointer, so the filter is converted to KsControl first; the library can
  // only recover the exact type that was stored.
  g_library.devices[0].Handle = static_cast<port::KsControl*>(filter);
  // Copies no terminator, so the rest of DevicePath must already be zero.
  std::copy(path.begin(), path.end(), g_library.devices[0].DevicePath.begin());

  EXPECT_EQ(ovVidHidCls_GetDevPath(0, out), 1);
  EXPECT_EQ(std::u16string(out.data()), path);
  // This held u'x' before, so the call writes the buffer to its very end.
  EXPECT_EQ(out[kDevPathOutChars - 1], u'\0');
  int vid = 0;
  int pid = 0;
  EXPECT_EQ(ovVidHidCls_GetVidPid(&vid, &pid), S_OK);
  EXPECT_EQ(vid, 0x0C4D);
  EXPECT_EQ(pid, 0x3420);
  // Index 1 equals the device count and is the first one out of range.
  EXPECT_EQ(ovVidHidCls_Dev_GetVidPid(1, &vid, &pid), E_FAIL);
  ovVidHidCls_UnInit();
  EXPECT_EQ(g_library.devices[0].Handle, nullptr);
  EXPECT_EQ(port::LiveKsObjects(), 0u);
}

TEST(VidPidFromPath, ReadsUpToFourHexDigitsAfterEachMarker) {
  struct Case {
    std::u16string path;
    int vid;
    int pid;
  };
  const Case cases[] = {
      {u"\\\\?\\usb#vid_0c4d&pid_3420#5&1a", 0x0C4D, 0x3420},
      {u"\\\\?\\USB#VID_0C4D&PID_3420#5&1A", 0x0C4D, 0x3420},
      {u"hid#vid_1a2b&pid_2002&mi_01", 0x1A2B, 0x2002},
      {u"vid_12&pid_3", 0x12, 0x3},  // short numbers end at the first non-hex character
      {u"vid_123456&pid_abcdef", 0x1234, 0xABCD},  // at most four characters
      {u"usb#pid_0001", 0, 0x0001},                // no VID: 0
      {u"no ids at all", 0, 0},
      {u"ends with vid", 0, 0},
      {u"vid_zz&pid_\u00e9\u00e9", 0, 0},
  };
  for (const Case& c : cases) {
    // Narrowing the path loses characters beyond one byte, which matters only for the trace text.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    const VidPid ids = ParseVidPid(c.path);
    EXPECT_EQ(ids.vid, c.vid);
    EXPECT_EQ(ids.pid, c.pid);
  }
}

}  // namespace
}  // namespace devlib_test
