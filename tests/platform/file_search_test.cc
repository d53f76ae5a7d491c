/*
 * Tests the search for .bin entries in the current directory, which is process-wide state: each
 * test switches to a temporary directory through ScopedCurrentDir before it calls the port
 * functions.
 */
#include "platform/file_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

TEST(FileSearchTest, FindsEveryEntryEndingInBinWhateverItsCase) {
  TempDir dir;
  for (const char* file : {"A.BIN", "notes.binx", "x.bi", "bin", "image.bin.txt"}) {
    std::ofstream(dir.path() / file) << "x";
  }
  fs::create_directory(dir.path() / "x.bin");  // a folder counts as a match too
  fs::create_directory(dir.path() / "sub");
  std::ofstream(dir.path() / "sub" / "deep.bin") << "x";
  // Declared after dir, so it is destroyed first.
  const ScopedCurrentDir in(dir.path());

  EXPECT_EQ(port::CurrentDirectory(), fs::canonical(dir.path()).string());
  // The dot is part of the ending, so "bin" does not match, and sub/deep.bin shows that subfolders
  // are not searched.
  EXPECT_EQ(port::FindBinFiles(10), (std::vector<std::string>{"A.BIN", "x.bin"}));
  // The argument caps the number of results, and 0 gives none.
  EXPECT_EQ(port::FindBinFiles(1).size(), 1u);
  EXPECT_TRUE(port::FindBinFiles(0).empty());
#ifdef _WIN32
  EXPECT_EQ(port::PathSeparator(), '\\');
#else
  EXPECT_EQ(port::PathSeparator(), '/');
#endif
}

TEST(FileSearchTest, EmptyOrVanishedDirectoryFindsNothing) {
  TempDir dir;
  fs::create_directory(dir.path() / "gone");
  const ScopedCurrentDir in(dir.path() / "gone");
  EXPECT_TRUE(port::FindBinFiles(2).empty());
#ifndef _WIN32
  // Windows keeps the current directory from being removed.
  fs::remove(dir.path() / "gone");
  // A current directory that no longer exists is reported as an empty string.
  EXPECT_EQ(port::CurrentDirectory(), "");
  EXPECT_TRUE(port::FindBinFiles(2).empty());
#endif
}

}  // namespace
