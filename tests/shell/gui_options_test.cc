// pelirow-gui's command line, shared by the Qt and the Win32 programs.
#include "shell/gui_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(GuiOptionsTest, OptionsInBothFormsInOrder) {
  // Mixes the two spellings, value as the next argument and value after an equals sign. The first
  // device holds an equals sign and a comma of its own, which must survive as part of the value.
  const std::vector<std::string> args = {"--emulate",        "hid,boot=flash", "--trace=a.log",
                                         "--emulate=uvc-vx", "--trace",        "-"};
  std::string error;
  const std::optional<GuiOptions> options = ParseGuiOptions(args, &error);
  ASSERT_TRUE(options) << error;
  // Repeated --emulate options add up in command-line order, while a repeated --trace replaces the
  // earlier one.
  EXPECT_EQ(options->emulate, (std::vector<std::string>{"hid,boot=flash", "uvc-vx"}));
  EXPECT_EQ(options->trace, "-") << "the last --trace counts";
  EXPECT_FALSE(options->help);

  // An empty command line is valid: no devices, and a trace that is nullopt rather than an empty
  // name.
  const std::vector<std::string> none;
  ASSERT_TRUE(ParseGuiOptions(none, &error));
  EXPECT_TRUE(ParseGuiOptions(none, &error)->emulate.empty());
  EXPECT_EQ(ParseGuiOptions(none, &error)->trace, std::nullopt);
  for (const char* help : {"-h", "--help"}) {
    const std::vector<std::string> asked = {help};
    EXPECT_TRUE(ParseGuiOptions(asked, &error)->help) << help;
  }
}

TEST(GuiOptionsTest, BadCommandLinesAreRefusedWithTheReason) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"fw.bin"}, "unexpected argument 'fw.bin'"},
      {{"--emulate"}, "missing DEVICE after '--emulate'"},
      {{"--emulate", "hid", "--trace"}, "missing FILE after '--trace'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"--emulated=hid"}, "unknown option '--emulated'"},
      {{"-"}, "unexpected argument '-'"},
  };
  // Messages are compared whole. For '--emulated=hid' this shows that a longer name does not pass
  // as --emulate, and that the message leaves out the value. A lone '-' is refused here, though it
  // is accepted as the value of --trace.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseGuiOptions(c.args, &error).has_value()) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(GuiOptionsTest, UsageNamesEveryOption) {
  const std::string usage = GuiUsage("pelirow-gui");
  for (const char* word :
       {"pelirow-gui", "--help", "--emulate DEVICE", "--trace FILE", "Ctrl+U", "PELIROW_HISTORY"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace shell
