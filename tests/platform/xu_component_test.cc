// The component port over Linux, as far as it can run without root or an installer: files,
// loading a shared object and looking for an export, and the verbs it refuses.
#include "platform/xu_component.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

TEST(XuComponentSystemTest, LoadsAComponentAndReportsAMissingExport) {
  port::XuComponentSystem& system = port::SystemXuComponentSystem();
  const port::ComponentCall missing = system.CallComponentExport("/nonexistent/xu.so", "x");
  EXPECT_FALSE(missing.loaded);

  // Any shared library will do; these have no registration export.
#ifdef _WIN32
  const char* const library = "kernel32.dll";
#else
  const char* const library = "libm.so.6";
#endif
  const port::ComponentCall call = system.CallComponentExport(library, "DllRegisterServer");
  EXPECT_TRUE(call.loaded);
  EXPECT_FALSE(call.exported);
  EXPECT_TRUE(call.unloaded);
}

TEST(XuComponentSystemTest, FilesAndRefusedStarts) {
  port::XuComponentSystem& system = port::SystemXuComponentSystem();
  testing_support::TempDir dir;
  const std::string file = (dir.path() / "Install_XuBridge.exe").string();
  EXPECT_FALSE(system.FileExists(file));
  std::ofstream(file) << "x";
  EXPECT_TRUE(system.FileExists(file));
  EXPECT_FALSE(system.FileExists(""));
  EXPECT_FALSE(system.CurrentDirectory().empty());
  // Only the elevation verb is known; nothing is started for another.
  EXPECT_FALSE(system.StartElevated(file, "open", 0).started);
}

}  // namespace
