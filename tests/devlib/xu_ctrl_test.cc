// Installing the extension-unit control component over a scripted operating system: who
// registers in-process, when the installer is started instead, and what the installed-version
// query needs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "platform/clock.h"
#include "platform/file_search.h"
#include "platform/virtual_clock.h"
#include "platform/xu_component.h"
#include "support/memory_settings.h"

namespace devlib_test {
namespace {

// The tests replace the operating system, the settings store and the clock with fakes, then call
// the library's register, unregister and version functions. The fake system answers from plain
// fields that a test sets beforehand, and notes each program start and component call for the test
// to inspect afterwards. Waits run on the virtual clock, so their exact length can be checked and
// no real time passes.
constexpr char kKey[] = "Software\\Orvex\\UVC Extension Control";

// The defaults describe a limited, unelevated process with no files present. A test that changes
// nothing therefore exercises the path through the installer, and in-process registration has to
// be asked for.
class FakeXuSystem final : public port::XuComponentSystem {
 public:
  bool serves_units = false;
  bool has_elevation = true;
  // An empty optional, here and in elevated, stands for a query that failed, which is different
  // from an answer of "no".
  std::optional<uint32_t> type = port::kElevationTypeLimited;
  std::optional<bool> elevated = false;
  std::set<std::string> files;
  std::string directory = "/work/here";
  bool start_works = true;
  // In order: the component was loaded, the export was found, the component was unloaded.
  port::ComponentCall component{true, true, true};

  struct Start {
    std::string program, verb;
    uint32_t wait_ms;
  };
  std::vector<Start> starts;
  std::vector<std::pair<std::string, std::string>> calls;  // path, export

  bool ServesUnitsItself() override { return serves_units; }
  bool HasElevation() override { return has_elevation; }
  std::optional<uint32_t> ElevationType() override { return type; }
  std::optional<bool> IsElevated() override { return elevated; }
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  std::string ProgramDirectory() override { return directory; }
  port::ElevatedRun StartElevated(const std::string& program, std::string_view verb,
                                  uint32_t wait_ms) override {
    // Recorded before the outcome is decided, so a refused start is counted as well.
    starts.push_back({program, std::string(verb), wait_ms});
    if (!start_works) return {};
    // Uses up the whole wait, like an installer still running when the time is over. The refused
    // start above returns first and leaves the clock alone.
    port::Sleep(wait_ms);
    return {true, std::nullopt};
  }
  port::ComponentCall CallComponentExport(const std::string& path,
                                          const char* export_name) override {
    calls.emplace_back(path, export_name);
    return component;
  }
};

class XuCtrlTest : public ::testing::Test {
 protected:
  XuCtrlTest() {
    // The hooks point at members of this fixture, so the destructor has to clear them before those
    // members are destroyed.
    port::InstallXuComponentSystem(&system);
    port::InstallSettings(&settings);
    port::InstallClock(&clock);
  }
  ~XuCtrlTest() override {
    port::InstallXuComponentSystem(nullptr);
    port::InstallSettings(nullptr);
    port::InstallClock(nullptr);
  }
  uint64_t ElapsedMs() const { return clock.ElapsedUs() / 1000; }

  FakeXuSystem system;
  testing_support::MemorySettings settings;
  port::VirtualClock clock;
};

// The fake matches paths as whole strings, so this must equal the program directory joined with
// the platform's own separator.
const std::string kInstaller =
    std::string("/work/here") + port::PathSeparator() + "Install_XuBridge.exe";

// Register returns 0 in all three stages, even when the installer was started; 1 is kept for
// registration that this process did itself.
TEST_F(XuCtrlTest, UnprivilegedProcessLeavesRegistrationToTheInstaller) {
  // No installer in the program's folder: nothing started.
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Register("/c/xu.so"), 0);
  EXPECT_TRUE(system.starts.empty());

  system.files.insert(kInstaller);
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Register("/c/xu.so"), 0);
  ASSERT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(system.starts[0].program, kInstaller);
  EXPECT_EQ(system.starts[0].verb, "runas");
  EXPECT_EQ(ElapsedMs(), 1500u);
  EXPECT_TRUE(system.calls.empty()) << "the component is not touched";

  system.start_works = false;
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Register("/c/xu.so"), 0);
  // The clock adds up over the whole test, so an unchanged 1500 means that the third call added
  // nothing.
  EXPECT_EQ(ElapsedMs(), 1500u) << "no wait after a refused start";
}

TEST_F(XuCtrlTest, WhoRegistersInProcess) {
  // With the installer in place, a row that does not register in-process shows as exactly one
  // start.
  system.files.insert(kInstaller);
  // Both queries must succeed before either answer counts: a failed type query sends even an
  // elevated process to the installer. After that, being elevated or holding a full token is
  // enough. Without elevation on the system, neither answer is needed.
  const struct {
    const char* name;
    bool has_elevation;
    std::optional<uint32_t> type;
    std::optional<bool> elevated;
    bool in_process;
  } cases[] = {
      {"elevated", true, port::kElevationTypeLimited, true, true},
      {"full token", true, port::kElevationTypeFull, false, true},
      {"limited", true, port::kElevationTypeLimited, false, false},
      {"default token", true, port::kElevationTypeDefault, false, false},
      {"type query fails", true, std::nullopt, true, false},
      {"elevation query fails", true, port::kElevationTypeFull, std::nullopt, false},
      {"system without elevation", false, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system.has_elevation = c.has_elevation;
    system.type = c.type;
    system.elevated = c.elevated;
    system.starts.clear();
    system.calls.clear();
    // The records can be cleared between rows but the clock keeps running, so the wait is measured
    // as a difference.
    const uint64_t before = ElapsedMs();
    EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Register("/c/xu.so"), c.in_process ? 1 : 0);
    EXPECT_EQ(system.starts.size(), c.in_process ? 0u : 1u);
    if (c.in_process) {
      ASSERT_EQ(system.calls.size(), 1u);
      EXPECT_EQ(system.calls[0],
                std::make_pair(std::string("/c/xu.so"), std::string("DllRegisterServer")));
      // The fake component call takes no time, so these 300 ms are waited by the library itself.
      EXPECT_EQ(ElapsedMs() - before, 300u);
    }
  }
}

TEST_F(XuCtrlTest, ComponentOutcomes) {
  // Enough for the in-process path, although the token type stays limited.
  system.elevated = true;
  // A missing export still counts as success both ways. A failed unload matters only to
  // Unregister: with {true, true, false} Register gives 1 and Unregister 0.
  const struct {
    const char* name;
    port::ComponentCall call;
    int registered, unregistered;
  } cases[] = {
      {"both exports", {true, true, true}, 1, 1},
      {"no export", {true, false, true}, 1, 1},
      {"not loadable", {false, false, false}, 0, 0},
      {"not unloaded", {true, true, false}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system.component = c.call;
    EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Register("/c/xu.so"), c.registered);
    EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Unregister("/c/xu.so"), c.unregistered);
    EXPECT_EQ(system.calls.back().second, "DllUnregisterServer");
  }
}

// Where the system serves the units (Linux), nothing is registered, started or loaded, and the
// component counts as present.
TEST_F(XuCtrlTest, ASystemThatServesTheUnitsNeedsNoComponent) {
  system.serves_units = true;
  // Present on purpose, so that an empty start list means the library chose not to run it.
  system.files.insert(kInstaller);
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Register("/c/xu.so"), 1);
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_Unregister("/c/xu.so"), 1);
  // Any value but 0, to show that the call itself writes the 0 expected below.
  uint32_t version = 7;
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_GetInfo(&version), 1);
  EXPECT_EQ(version, 0u);
  EXPECT_TRUE(system.starts.empty());
  EXPECT_TRUE(system.calls.empty());
  EXPECT_EQ(ElapsedMs(), 0u);
}

TEST_F(XuCtrlTest, InstalledVersionNeedsTheComponentFile) {
  uint32_t version = 7;
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_GetInfo(&version), 0) << "no values";
  EXPECT_EQ(version, 0u);

  settings.Set(kKey, "Version Number", uint32_t{0x0102});
  settings.Set(kKey, "FileName Path", std::string("/opt/xu/xu.so"));
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_GetInfo(&version), 0) << "the file is missing";
  // The version is handed out although the call reports failure, so callers must go by the return
  // value.
  EXPECT_EQ(version, 0x0102u);

  system.files.insert("/opt/xu/xu.so");
  // Cleared so that the value checked next can't be left over from the call before.
  version = 0;
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_GetInfo(&version), 1);
  EXPECT_EQ(version, 0x0102u);

  settings.Set(kKey, "FileName Path", std::string(300, 'p'));
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_GetInfo(&version), 0) << "longer than the value can be";
  // The values set above are still stored, so the 0 must come from the failed open, and the
  // version from earlier calls must not survive it.
  settings.SetOpenFails(true);
  EXPECT_EQ(devlib::ovVidHidCls_XuCtrl_GetInfo(&version), 0);
  EXPECT_EQ(version, 0u);
}

}  // namespace
}  // namespace devlib_test
