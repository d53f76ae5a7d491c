#include "platform/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

constexpr char kKey[] = "Software\\Orvex\\Pelirow v1.0";

class SettingsTest : public ::testing::Test {
 protected:
  std::unique_ptr<port::SettingsKey> Open(std::string_view path = kKey) {
    return port::SystemSettings().OpenKey(path);
  }
  fs::path KeyFile() const {
    return config_.path() / "pelirow" / "Software" / "Orvex" / "Pelirow v1.0" / ".values";
  }
  static std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

  TempDir config_;
  ScopedEnv env_{"XDG_CONFIG_HOME", config_.path().string()};
};

TEST_F(SettingsTest, ValuesSurviveInAFreshKeyWithTheirBytesAndTypes) {
  const std::vector<std::string> awkward = {
      "",
      "C:\\fw\\image.bin",
      "two\nlines\r\n",
      "tab\tand space ",
      "\\x41 is not A",
      "\\",
      "pelirow-settings 1",
      "sz x y",
      std::string("nul\0inside", 10),
      "\x01\x7f\x80\xfe\xff",
      std::string(5000, 'z'),
  };
  {
    auto key = Open();
    ASSERT_NE(key, nullptr);
    for (size_t i = 0; i < awkward.size(); ++i) {
      // The value also serves as a name, so names are held to the same standard.
      ASSERT_TRUE(key->WriteString("v" + std::to_string(i), awkward[i])) << i;
      ASSERT_TRUE(key->WriteDword(awkward[i], static_cast<uint32_t>(i) * 0x11111111u)) << i;
    }
    ASSERT_TRUE(key->WriteDword("max", 0xFFFFFFFF));
  }
  ASSERT_TRUE(fs::is_regular_file(KeyFile()));

  auto key = Open();
  ASSERT_NE(key, nullptr);
  for (size_t i = 0; i < awkward.size(); ++i) {
    EXPECT_EQ(key->ReadString("v" + std::to_string(i)), awkward[i]) << i;
    EXPECT_EQ(key->ReadDword(awkward[i]), static_cast<uint32_t>(i) * 0x11111111u) << i;
    EXPECT_EQ(key->ReadString(awkward[i]), std::nullopt) << "a dword is not a string";
  }
  EXPECT_EQ(key->ReadDword("max"), 0xFFFFFFFFu);
  EXPECT_EQ(key->ReadDword("v1"), std::nullopt) << "a string is not a dword";
  EXPECT_EQ(key->ReadString("missing"), std::nullopt);

  // A value takes the type of its last write.
  ASSERT_TRUE(key->WriteDword("v1", 1));
  EXPECT_EQ(key->ReadDword("v1"), 1u);
  EXPECT_EQ(key->ReadString("v1"), std::nullopt);
}

TEST_F(SettingsTest, CrashBeforeTheRenameLeavesTheOldValue) {
  ASSERT_TRUE(Open()->WriteString("Firmware FileName", "old.bin"));
  // What a writer that died halfway would leave beside the key's file.
  Put(KeyFile().parent_path() / ".values.tmp", "pelirow-settings 1\nsz Firmware\\x20FileName ne");

  EXPECT_EQ(Open()->ReadString("Firmware FileName"), "old.bin");
  ASSERT_TRUE(Open()->WriteString("Firmware FileName", "new.bin"));
  EXPECT_EQ(Open()->ReadString("Firmware FileName"), "new.bin");
  EXPECT_FALSE(fs::exists(KeyFile().parent_path() / ".values.tmp"));
}

TEST_F(SettingsTest, MalformedFileReadsAsMissingAndIsNotDestroyedByReads) {
  struct Case {
    const char* text;
    bool good_b;  // whether the well-formed "b" line may still be read
  };
  const Case cases[] = {
      {"", false},
      {"garbage\nsz b 1\n", false},
      {"pelirow-settings 2\nsz a x\nsz b 1\n", false},
      {"sz a x\nsz b 1\n", false},
      {"pelirow-settings 1\nsz a bad\\q\nsz b 1\n", true},
      {"pelirow-settings 1\nsz a \\x4\nsz b 1\n", true},
      {"pelirow-settings 1\nsz a two words\nsz b 1\n", true},
      {"pelirow-settings 1\nsz a cr\r\nsz b 1\n", true},
      {"pelirow-settings 1\nbinary a 00\nsz b 1\n", true},
      {"pelirow-settings 1\ndword a 4294967296\nsz b 1\n", true},
      {"pelirow-settings 1\ndword a -1\nsz b 1\n", true},
      {"pelirow-settings 1\ndword a 0x10\nsz b 1\n", true},
      {"pelirow-settings 1\ndword a \nsz b 1\n", true},
      {"pelirow-settings 1\nsz a\nsz b 1\n", true},
  };
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Put(KeyFile(), c.text);
    auto key = Open();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadString("a"), std::nullopt);
    EXPECT_EQ(key->ReadDword("a"), std::nullopt);
    EXPECT_EQ(key->ReadString("b"), c.good_b ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_EQ(Contents(KeyFile()), c.text);
  }

  // A write replaces what could not be read, but keeps the damaged file aside.
  Put(KeyFile(), "garbage");
  ASSERT_TRUE(Open()->WriteDword("a", 5));
  EXPECT_EQ(Open()->ReadDword("a"), 5u);
  EXPECT_EQ(Contents(KeyFile().parent_path() / ".values.bad"), "garbage");
}

TEST_F(SettingsTest, BadKeyPathsAreRefusedAndCreateNothing) {
  const std::string bad[] = {"",     "\\",   "a\\",        "\\a",        "a\\\\b",
                             ".",    "..",   "a\\..\\b",   "a\\.\\b",    "a/b",
                             "../x", "/abs", "Software/x", "a\\b/..\\c", std::string("a\0b", 3)};
  for (const std::string& path : bad) {
    EXPECT_EQ(Open(path), nullptr) << path;
  }
  EXPECT_TRUE(fs::is_empty(config_.path()));
}

TEST_F(SettingsTest, SubkeysWithDottedNamesDoNotMeetTheValueFiles) {
  ASSERT_TRUE(Open("K")->WriteDword("x", 1));
  for (const char* sub : {"K\\.values", "K\\.values.tmp", "K\\.values.bad", "K\\%2Evalues"}) {
    auto key = Open(sub);
    ASSERT_NE(key, nullptr) << sub;
    ASSERT_TRUE(key->WriteDword("y", 2)) << sub;
    EXPECT_EQ(Open(sub)->ReadDword("y"), 2u) << sub;
  }
  EXPECT_EQ(Open("K")->ReadDword("x"), 1u);
  EXPECT_EQ(Open("K")->ReadDword("y"), std::nullopt);
}

TEST_F(SettingsTest, ConcurrentWritersOfOneKeyLoseNoValue) {
  constexpr int kWriters = 4;
  constexpr uint32_t kWrites = 15;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      auto key = Open();
      for (uint32_t i = 1; i <= kWrites; ++i) {
        EXPECT_TRUE(key->WriteDword("writer " + std::to_string(w), i));
      }
    });
  }
  for (std::thread& writer : writers)
    writer.join();
  auto key = Open();
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(key->ReadDword("writer " + std::to_string(w)), kWrites) << w;
  }
}

TEST_F(SettingsTest, RelativeConfigHomeFallsBackToHome) {
  const ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
  const ScopedEnv home("HOME", config_.path().string());
  ASSERT_TRUE(Open()->WriteDword("a", 3));
  EXPECT_TRUE(fs::exists(config_.path() / ".config" / "pelirow" / "Software"));
}

}  // namespace
