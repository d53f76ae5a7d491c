// The component port of each system, as far as it can run without an installer: on Linux there
// is no component and nothing is ever started or loaded; on Windows a DLL is loaded and its
// export looked for, and the installer is looked for beside the program.
#include "platform/xu_component.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

TEST(XuComponentSystemTest, FilesAndTheComponent) {
  port::XuComponentSystem& system = port::SystemXuComponentSystem();
  testing_support::TempDir dir;
  const std::string file = (dir.path() / "Install_XuBridge.exe").string();
  EXPECT_FALSE(system.FileExists(file));
  std::ofstream(file) << "x";
  EXPECT_TRUE(system.FileExists(file));
  EXPECT_FALSE(system.FileExists(""));
  EXPECT_FALSE(system.CallComponentExport("/nonexistent/xu.so", "x").loaded);
#ifdef _WIN32
  EXPECT_FALSE(system.ServesUnitsItself());
  // The test program's own folder, not the current directory.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(system.ProgramDirectory()) /
                                      "platform_tests.exe"));
  // Any DLL will do; this one has no registration export.
  const port::ComponentCall call = system.CallComponentExport("kernel32.dll", "DllRegisterServer");
  EXPECT_TRUE(call.loaded);
  EXPECT_FALSE(call.exported);
  EXPECT_TRUE(call.unloaded);
  // Only the elevation verb is known; nothing is started for another.
  EXPECT_FALSE(system.StartElevated(file, "open", 0).started);
#else
  // V4L2 serves the units: nothing to load, and nothing is started, not even with the verb.
  EXPECT_TRUE(system.ServesUnitsItself());
  EXPECT_FALSE(system.CallComponentExport("libm.so.6", "DllRegisterServer").loaded);
  EXPECT_FALSE(system.StartElevated(file, "runas", 0).started);
#endif
}

}  // namespace
