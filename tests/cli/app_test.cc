/*
 * Drives the command line in-process and checks exit status, output and error text. Each RunLine
 * call hands Run its arguments, two fresh string streams and the extra probe command, which echoes
 * the global options and logs one line, so option parsing and log routing can be seen without
 * running a real command. The tests cover options, help, completion, version, usage errors and the
 * log sink.
 */
#include "cli/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "devlib/base/log.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A command of the test binary only: it reports the global options it was given.
void SetUpProbe(CLI::App& app, CommandSet& commands) {
  // The log line and the output line take separate routes: one goes to the library's log sink, the
  // other to the stream the test captures. Flags print as 0 or 1.
  commands.AddCommand(app, "probe", "log a line and show the options", [](Context& context) {
    devlib::Log("probe on device %d\n", context.options.device);
    context.out << "device=" << context.options.device << " json=" << context.options.json
                << " yes=" << context.options.yes << '\n';
    return kExitOk;
  });
}
constexpr CommandEntry kProbe[] = {{"probe", &SetUpProbe}};

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Streams are local to the call, so no text carries over from one run to the next.
Result RunLine(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = Run(args, out, err, kProbe);
  return {status, out.str(), err.str()};
}

// Binary mode keeps line endings as written, so the text can be compared exactly.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(App, GlobalOptionsReachTheChosenCommand) {
  // Hexadecimal is accepted: 0x17 is 1 * 16 + 7 = 23, which is also the highest device number
  // allowed.
  const Result result = RunLine({"--device", "0x17", "--json", "--yes", "probe"});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out, "device=23 json=1 yes=1\n");
  EXPECT_THAT(result.err, IsEmpty());
}

TEST(App, HelpListsTheCommands) {
  const Result result = RunLine({"--help"});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_THAT(result.out, HasSubstr("image"));
  EXPECT_THAT(result.out, HasSubstr("probe"));
  EXPECT_THAT(result.out, HasSubstr("--device"));
}

// The installed completion and manual page are made from these: every command and option is
// in the completion, the hidden option is not, and the version is the build's.
TEST(App, CompletionAndVersionComeFromTheProgramItself) {
  const Result version = RunLine({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, std::string("pelirow ") + PELIROW_VERSION + "\n");

  const Result completion = RunLine({"--bash-completion"});
  EXPECT_EQ(completion.status, kExitOk);
  // Walks the program's own command table, so a newly added command is checked here without
  // editing the test.
  for (const CommandEntry& command : Commands()) {
    EXPECT_THAT(completion.out, HasSubstr("\"" + std::string(command.name) + "\") echo"))
        << command.name;
  }
  // The probe declares no options, so help is all its completion offers.
  EXPECT_THAT(completion.out, HasSubstr("\"probe\") echo '--help -h'"));
  // A nested command is keyed by its full path, group and subcommand together.
  EXPECT_THAT(completion.out, HasSubstr("\"flash read\")"));
  // One string with spaces at both ends pins the order of the global options as well as their
  // presence.
  EXPECT_THAT(completion.out, HasSubstr(" --emulate --trace --log --device --yes --json "));
  EXPECT_THAT(completion.out, ::testing::Not(HasSubstr("--bash-completion")));
  EXPECT_THAT(completion.out, HasSubstr("complete -o filenames -F _pelirow pelirow"));
}

TEST(App, UsageErrorsAreRefusedWithAMessage) {
  // Each case pairs the arguments with a fragment the error must contain. Device 24 is one past
  // the top of the range, and for -1 only the option's name is required in the message.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--bogus", "probe"}, "unexpected argument '--bogus'"},
      {{"image", "check", "a", "b"}, "not expected: b"},
      {{"--device", "24", "probe"}, "'24' is out of range (0 to 23)"},
      {{"--device", "-1", "probe"}, "--device"},
      {{"--device", "seven", "probe"}, "'seven' is not a number"},
      {{"image"}, "subcommand is required"},
      {{"image", "check"}, "FILE is required"},
      {{"image", "stamp", "in.bin"}, "OUT is required"},
      {{"probe", "--json"}, "--json"},  // global options come before the command
  };
  for (const auto& [args, message] : cases) {
    const Result result = RunLine(args);
    EXPECT_EQ(result.status, kExitRefused) << message;
    EXPECT_THAT(result.err, HasSubstr(message));
    // A refused line must leave standard output empty, which also shows that the probe did not
    // run.
    EXPECT_THAT(result.out, IsEmpty()) << message;
  }
}

TEST(App, LogOptionRoutesLibraryLinesForOneRun) {
  const testing_support::TempDir dir;
  const std::filesystem::path log = dir.path() / "lib.log";
  EXPECT_EQ(RunLine({"--log", log.string(), "--device", "2", "probe"}).status, kExitOk);
  // The exact comparison below would fail if this line still reached the file.
  devlib::Log("after the run\n");  // the sink is gone with the run
  EXPECT_EQ(ReadText(log), "probe on device 2\n");

  // A dash sends the log to the error stream, and without --device the probe reports device 0.
  const Result to_stderr = RunLine({"--log", "-", "probe"});
  EXPECT_EQ(to_stderr.err, "probe on device 0\n");

  // The directory "no" was never created, so opening the log fails; the run is refused before the
  // probe prints.
  const Result unwritable = RunLine({"--log", (dir.path() / "no" / "lib.log").string(), "probe"});
  EXPECT_EQ(unwritable.status, kExitRefused);
  EXPECT_THAT(unwritable.err, HasSubstr("cannot open the log file"));
  EXPECT_THAT(unwritable.out, IsEmpty());
}

}  // namespace
}  // namespace cli
