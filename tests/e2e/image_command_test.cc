// `pelirow image ...` run as a program: what it prints, its exit status, and the files it
// leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/pelirow_process.h"
#include "fwjob/crc32.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::Bytes;

// Binary mode keeps Windows from turning a 0x0A byte into two. The stream is a temporary, so the
// file is closed before the function returns and a program started next sees all of it.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A file that is missing or cannot be opened reads as empty, so a test that needs the file to
// exist has to look at its size or content.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Firmware-like data after four bytes that are no checksum of it.
Bytes Unstamped(size_t size) {
  Bytes image(size, 0xFF);
  // The multiplier alone would repeat after 256 bytes; adding i >> 8 makes each such block differ.
  // Byte 4 is 52 and byte 260 is 53. Below five bytes the loop does nothing and the image is all
  // 0xFF.
  for (size_t i = 4; i < size; ++i)
    image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return image;
}

// Every entry under dir, with the content of the regular files: what a run may not change.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    // Names are relative to dir, so entries inside subfolders keep their path and two snapshots of
    // one folder compare key by key.
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_regular_file()) {
      const Bytes bytes = ReadBytes(entry.path());
      entries[name] = std::string(bytes.begin(), bytes.end());
    } else {
      // A FIFO is recorded by its kind and never opened, because opening one for reading would
      // block until a writer came.
      entries[name] = entry.is_directory() ? "<dir>" : "<other>";
    }
  }
  return entries;
}

// What only a POSIX system can stage: the cases that need it name why they are skipped on
// Windows.
#ifdef _WIN32
void MakeFifo(const fs::path&) {}
// The empty bodies let the case table compile on Windows. Cases that use them carry a
// not_on_windows reason and are skipped before their setup runs.
void MakeUnreadable(const fs::path&) {}
bool IsRoot() {
  return false;
}
#else
// Mode 0600 lets the owner open the FIFO, so a refusal is about the kind of file and not about its
// permissions.
void MakeFifo(const fs::path& path) {
  mkfifo(path.c_str(), 0600);
}
// Mode 0 shuts out the owner too, but not root, which is why the cases built on it set
// needs_non_root.
void MakeUnreadable(const fs::path& path) {
  chmod(path.c_str(), 0);
}
// File permissions are checked against the effective user, not the one who started the process.
bool IsRoot() {
  return geteuid() == 0;
}
#endif
constexpr const char* kNoFifos = "Windows has no FIFOs";
// What the system says of a path that goes on through a file.
#ifdef _WIN32
constexpr const char* kThroughAFile = "No such file or directory";
#else
constexpr const char* kThroughAFile = "Not a directory";
#endif

// A JSON string's content for text.
std::string JsonEscaped(const std::string& text) {
  // Quotes and backslashes are enough for the paths used here: good "1".bin becomes good
  // \"1\".bin. Control characters would pass through unescaped.
  std::string escaped;
  for (const char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// googletest builds a new fixture for each test, so each one has a scratch folder of its own and
// can count the entries in it exactly.
class ImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fatal, so that without the program a test stops here with the reason and does not go on to
    // fail in each run.
    ASSERT_FALSE(PelirowPath().empty()) << "PELIROW_BIN_DIR is not set (run through ctest)";
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  testing_support::TempDir dir_;
};

TEST_F(ImageCommand, HelpWorks) {
  const ProcessResult top = RunPelirow({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_THAT(top.out, HasSubstr("Usage: pelirow"));
  EXPECT_THAT(top.out, HasSubstr("image"));
  // Asking for help must succeed although IN and OUT are absent; without --help a missing OUT is
  // an error, as the StampMissingOut case shows.
  const ProcessResult image = RunPelirow({"image", "stamp", "--help"});
  EXPECT_EQ(image.status, 0);
  EXPECT_THAT(image.out, HasSubstr("IN"));
  EXPECT_THAT(image.out, HasSubstr("OUT"));
}

TEST_F(ImageCommand, StampedImagesPassTheCheck) {
  // The smallest image, one of ordinary size, and the largest a job can load.
  for (const size_t size : {size_t{4}, size_t{8192}, fwjob::kFwjobImageMaxBytes}) {
    SCOPED_TRACE(size);
    const Bytes in = Unstamped(size);
    WriteBytes(Path("in.bin"), in);

    // The image has to fail first, or the "ok" after stamping would prove nothing.
    const ProcessResult before = RunPelirow({"image", "check", Path("in.bin")});
    EXPECT_EQ(before.status, 2);
    EXPECT_THAT(before.out, IsEmpty());

    const ProcessResult stamp = RunPelirow({"image", "stamp", Path("in.bin"), Path("out.bin")});
    EXPECT_EQ(stamp.status, 0) << stamp.err;
    const Bytes out = ReadBytes(Path("out.bin"));
    // Fatal because std::equal below walks out for as many bytes as in has. With the 4-byte image
    // that range is empty and the size is all there is to compare.
    ASSERT_EQ(out.size(), size);
    EXPECT_TRUE(std::equal(in.begin() + 4, in.end(), out.begin() + 4)) << "data changed";
    // The library's own check is asked directly, so the result does not rest on the program
    // agreeing with itself.
    EXPECT_TRUE(fwjob::fwjob_CheckImage(out.data(), out.size()));

    const ProcessResult check = RunPelirow({"image", "check", Path("out.bin")});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "ok\n");
    EXPECT_THAT(check.err, IsEmpty());
  }
  // The three rounds reuse the same two names, so in.bin and out.bin are the whole folder.
  EXPECT_EQ(Snapshot(dir_.path()).size(), 2u) << "a temporary file was left behind";
}

TEST_F(ImageCommand, StampReplacesAnExistingFileWhole) {
  WriteBytes(Path("fw.bin"), Unstamped(100));
  // Longer than the new image on purpose: writing over the start without truncating would leave
  // 5000 bytes instead of 100.
  WriteBytes(Path("out.bin"), Bytes(5000, 0xEE));
  ASSERT_EQ(RunPelirow({"image", "stamp", Path("fw.bin"), Path("out.bin")}).status, 0);
  EXPECT_EQ(ReadBytes(Path("out.bin")).size(), 100u);

  // In place: the input is read whole before anything is written.
  ASSERT_EQ(RunPelirow({"image", "stamp", Path("fw.bin"), Path("fw.bin")}).status, 0);
  // Both files come from the same unstamped input, so they match only if stamping in place saw the
  // complete input. The size check above rules out two empty reads.
  EXPECT_EQ(ReadBytes(Path("fw.bin")), ReadBytes(Path("out.bin")));
  EXPECT_EQ(Snapshot(dir_.path()).size(), 2u);
}

TEST_F(ImageCommand, TheExampleFirmwareIsStamped) {
  // The folder comes from a macro set by the build. An example that is edited must be stamped
  // again before this test passes.
  const fs::path example = fs::path(PELIROW_EXAMPLES_DIR) / "firmware.bin";
  const ProcessResult check = RunPelirow({"image", "check", example.string()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "ok\n");
}

TEST_F(ImageCommand, JsonReportsStoredAndComputedValues) {
  // "123456789" after its stored check value; then the same with one stored byte wrong. The
  // name needs escaping: quotes where a file name may hold them, backslashes in Windows paths.
#ifdef _WIN32
  const std::string good_name = Path("good '1'.bin");
#else
  const std::string good_name = Path("good \"1\".bin");
#endif
  // The first four bytes are the checksum, lowest byte first: 26 39 F4 CB is 0xCBF43926, or
  // 3421780262. Nine data bytes follow, hence "bytes":13.
  Bytes image{0x26, 0x39, 0xF4, 0xCB, '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  WriteBytes(good_name, image);
  const ProcessResult good = RunPelirow({"--json", "image", "check", good_name});
  EXPECT_EQ(good.status, 0);
  // The newline sits in an ordinary literal because a raw string would keep \n as two characters.
  EXPECT_EQ(good.out, R"({"file":")" + JsonEscaped(good_name) +
                          R"(","ok":true,"bytes":13,"stored":3421780262,"computed":3421780262})"
                          "\n");

  // Index 3 is the highest byte of the stored value, which becomes 0xCCF43926, or 3438557478. The
  // data is untouched, so the computed value stays the same.
  image[3] = 0xCC;
  WriteBytes(Path("bad.bin"), image);
  const ProcessResult bad = RunPelirow({"--json", "image", "check", Path("bad.bin")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.out,
              HasSubstr(R"("ok":false,"bytes":13,"stored":3438557478,"computed":3421780262})"));
  // With --json a mismatch is reported twice: the object on standard output in decimal, the
  // message on standard error in hexadecimal.
  EXPECT_THAT(bad.err, HasSubstr("stored 0xccf43926, computed 0xcbf43926"));

  // Stamping accepts an input whose checksum is wrong, since the old four bytes are not part of
  // the data. The same nine bytes give 3421780262 again.
  const ProcessResult stamp =
      RunPelirow({"--json", "image", "stamp", Path("bad.bin"), Path("o.bin")});
  EXPECT_EQ(stamp.status, 0);
  EXPECT_EQ(stamp.out, R"({"file":")" + JsonEscaped(Path("o.bin")) +
                           R"(","bytes":13,"checksum":3421780262})"
                           "\n");
}

// One refused command line: the files it starts with, its arguments ($D is the scratch
// folder), and what its message must say. Every one exits 2 and leaves the folder as it was.
struct BadInput {
  // Also becomes the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  // May be null when the case needs nothing in the folder.
  std::function<void(const fs::path& dir)> setup;
  std::vector<std::string> args;
  const char* message;
  // Set when the refusal depends on a file's mode. Cases are filled in by position, so one that
  // gives not_on_windows has to spell this out first, even as false.
  bool needs_non_root = false;
  const char* not_on_windows = nullptr;  // why Windows cannot stage the case
};

void File(const fs::path& path, size_t size) {
  WriteBytes(path, Unstamped(size));
}

std::vector<BadInput> BadInputs() {
  // 64 bytes with no valid checksum: `image check` reports a mismatch, while `image stamp` can
  // take the file, leaving the output path as the reason for a refusal.
  const auto good = [](const fs::path& d) { File(d / "a.bin", 64); };
  // The input is one byte short of a checksum, and out.bin already exists. The snapshots then show
  // whether a refused stamp left the old ten bytes alone.
  const auto with_out = [](const fs::path& d) {
    File(d / "a.bin", 3);
    WriteBytes(d / "out.bin", Bytes(10, 0x42));
  };
  return {
      {"CheckMissing", nullptr, {"image", "check", "$D/missing.bin"}, "missing.bin: No such file"},
      {"CheckDirectory",
       [](const fs::path& d) { fs::create_directory(d / "sub"); },
       {"image", "check", "$D/sub"},
       "sub: is a directory"},
      {"CheckFifo",
       [](const fs::path& d) { MakeFifo(d / "fifo"); },
       {"image", "check", "$D/fifo"},
       "fifo: not a regular file",
       false,
       kNoFifos},
      {"CheckThroughAFile", good, {"image", "check", "$D/a.bin/x.bin"}, kThroughAFile},
      {"CheckUnreadable",
       [](const fs::path& d) {
         // Written while the file can still be opened; the mode is taken away afterwards.
         File(d / "a.bin", 64);
         MakeUnreadable(d / "a.bin");
       },
       {"image", "check", "$D/a.bin"},
       "a.bin: cannot open: Permission denied",
       true,
       "a file's mode cannot take reading away from its owner on Windows"},
      // Opens, then fails to read, even for root.
      {"CheckReadError",
       nullptr,
       {"image", "check", "/proc/self/mem"},
       "cannot read",
       false,
       "Windows has no /proc/self/mem"},
      {"CheckThreeBytes",
       [](const fs::path& d) { File(d / "a.bin", 3); },
       {"image", "check", "$D/a.bin"},
       "a.bin: 3 bytes, too short"},
      {"CheckTooLarge",
       [](const fs::path& d) { File(d / "a.bin", fwjob::kFwjobImageMaxBytes + 1); },
       {"image", "check", "$D/a.bin"},
       "larger than 262144 bytes (no job can load it)"},
      {"CheckMismatch", good, {"image", "check", "$D/a.bin"}, "a.bin: checksum mismatch"},
      {"StampMissing", nullptr, {"image", "stamp", "$D/missing.bin", "$D/out.bin"}, "missing.bin"},
      {"StampEmpty",
       [](const fs::path& d) { File(d / "a.bin", 0); },
       {"image", "stamp", "$D/a.bin", "$D/out.bin"},
       "a.bin: 0 bytes, too short"},
      {"StampTooLarge",
       [](const fs::path& d) { File(d / "a.bin", fwjob::kFwjobImageMaxBytes + 1); },
       {"image", "stamp", "$D/a.bin", "$D/out.bin"},
       "larger than 262144 bytes"},
      {"StampFifo",
       [](const fs::path& d) { MakeFifo(d / "fifo"); },
       {"image", "stamp", "$D/fifo", "$D/out.bin"},
       "not a regular file",
       false,
       kNoFifos},
      {"StampBadInputKeepsOldOutput",
       with_out,
       {"image", "stamp", "$D/a.bin", "$D/out.bin"},
       "too short"},
      {"StampIntoMissingFolder",
       good,
       {"image", "stamp", "$D/a.bin", "$D/no/out.bin"},
       "no/out.bin: no such folder"},
      {"StampOntoDirectory",
       [](const fs::path& d) {
         // The input is one that can be stamped, so the refusal can come only from the folder
         // standing at the output path.
         File(d / "a.bin", 64);
         fs::create_directory(d / "sub");
       },
       {"image", "stamp", "$D/a.bin", "$D/sub"},
       "sub: is a directory"},
      {"StampThroughAFile",
       good,
       {"image", "stamp", "$D/a.bin", "$D/a.bin/out.bin"},
       "a.bin/out.bin: Not a directory"},
      // Outputs that are not regular files are never replaced, and refused before any work.
      {"StampOntoFifo",
       [](const fs::path& d) {
         // A usable input again, so that the FIFO is what gets refused. Replacing it with a
         // regular file would turn its "<other>" entry into content.
         File(d / "a.bin", 64);
         MakeFifo(d / "fifo");
       },
       {"image", "stamp", "$D/a.bin", "$D/fifo"},
       "fifo: not a regular file",
       false,
       kNoFifos},
      {"UploadOntoFifo",
       [](const fs::path& d) { MakeFifo(d / "fifo"); },
       {"--emulate", "hid", "upload", "$D/fifo"},
       "fifo: not a regular file",
       false,
       kNoFifos},
      {"UploadIntoMissingFolder",
       nullptr,
       {"--emulate", "hid", "upload", "$D/no/up.bin"},
       "no/up.bin: no such folder"},
      {"FlashReadOntoDirectory",
       [](const fs::path& d) { fs::create_directory(d / "sub"); },
       {"--emulate", "hid,boot=flash", "flash", "read", "0", "16", "$D/sub"},
       "sub: is a directory"},
      {"UserAreaReadOntoFifo",
       [](const fs::path& d) { MakeFifo(d / "fifo"); },
       {"--emulate", "hid,gen=5,boot=flash", "user-area", "read", "0", "16", "$D/fifo"},
       "fifo: not a regular file",
       false,
       kNoFifos},
      // A job's file that cannot be read: the engine's text, then the system's reason.
      {"DownloadMissing",
       nullptr,
       {"--emulate", "hid", "download", "$D/missing.bin"},
       "File 0 open Error! (No such file or directory)"},
      {"DownloadDirectory",
       [](const fs::path& d) { fs::create_directory(d / "sub"); },
       {"--emulate", "hid", "download", "$D/sub"},
       "File 0 open Error! (Is a directory)"},
      {"DownloadFifo",
       [](const fs::path& d) { MakeFifo(d / "fifo"); },
       {"--emulate", "hid", "download", "$D/fifo"},
       "File 0 open Error! (not a regular file)",
       false,
       kNoFifos},
      {"DownloadUnreadable",
       [](const fs::path& d) {
         File(d / "a.bin", 64);
         MakeUnreadable(d / "a.bin");
       },
       {"--emulate", "hid", "download", "$D/a.bin"},
       "File 0 open Error! (Permission denied)",
       true,
       "a file's mode cannot take reading away from its owner on Windows"},
      {"DownloadEmpty",
       [](const fs::path& d) { File(d / "a.bin", 0); },
       {"--emulate", "hid", "download", "$D/a.bin"},
       "File 0 open Error! (0 bytes)"},
      {"PageDownloadDirectory",
       [](const fs::path& d) { fs::create_directory(d / "sub"); },
       {"--emulate", "hid", "download", "--page", "$D/sub"},
       "File Doesn't Exist or Open File Error! (Is a directory)"},
      {"TwoImageMissingSecondFile",
       good,
       {"--emulate", "hid,boot=flash", "two-image", "$D/a.bin", "$D/missing.bin"},
       "missing.bin: No such file or directory"},
      {"StampMissingOut", good, {"image", "stamp", "$D/a.bin"}, "OUT is required"},
      {"LogIntoMissingFolder",
       good,
       {"--log", "$D/no/log.txt", "image", "check", "$D/a.bin"},
       "cannot open the log file"},
      {"DeviceOutOfRange",
       good,
       {"--device", "24", "image", "check", "$D/a.bin"},
       "out of range (0 to 23)"},
  };
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) {
  *os << c.name;
}

// Takes the scratch folder and the SetUp check from ImageCommand and the table row from
// WithParamInterface.
class BadInputTest : public ImageCommand, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsRefusedAndChangesNothing) {
  const BadInput& c = GetParam();
#ifdef _WIN32
  // The skips come before setup: on Windows MakeFifo and MakeUnreadable do nothing, and the case
  // would run against a folder that was never staged.
  if (c.not_on_windows != nullptr) GTEST_SKIP() << c.not_on_windows;
#endif
  if (c.needs_non_root && IsRoot()) GTEST_SKIP() << "root reads files whatever their mode";
  // Calling an empty std::function throws, hence the test for rows whose setup is null.
  if (c.setup) c.setup(dir_.path());
  std::vector<std::string> args;
  for (std::string arg : c.args) {
    // Replaced only at the start of an argument: "$D/sub" becomes the folder's path plus "/sub",
    // while "hid" or "/proc/self/mem" goes through unchanged.
    if (arg.starts_with("$D")) arg.replace(0, 2, dir_.path().string());
    args.push_back(arg);
  }
  // Taken after setup, so the staged files belong to the baseline, and before the run, so whatever
  // the program leaves counts as a change.
  const std::map<std::string, std::string> before = Snapshot(dir_.path());

  const ProcessResult result = RunPelirow(args);
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr(c.message));
  EXPECT_THAT(result.out, IsEmpty());
  // Comparing names and contents catches a temporary file, a partly written output and a replaced
  // old one alike.
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

// The generator puts the row's name at the end of the test name, as in
// Table/BadInputTest.IsRefusedAndChangesNothing/CheckFifo, so a single case can be filtered.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
