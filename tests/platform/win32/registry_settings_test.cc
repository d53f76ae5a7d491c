// The registry backend of the settings port, on a key of its own under HKEY_CURRENT_USER.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/settings.h"

namespace {

class RegistrySettingsTest : public testing::Test {
 protected:
  RegistrySettingsTest() {
    std::random_device seed;
    path_ = "Software\\PelirowTest\\" + std::to_string(seed());
  }
  ~RegistrySettingsTest() override {
    const std::wstring wide(path_.begin(), path_.end());
    RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str());
  }

  // The key as the registry itself has it, to store what the port would not write.
  HKEY RawKey() {
    const std::wstring wide(path_.begin(), path_.end());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    return key;
  }

  std::string path_;
};

TEST_F(RegistrySettingsTest, ValuesRoundTripAndSurviveReopening) {
  const std::string long_text(3000, 'x');  // past the first read buffer
  {
    const auto key = port::SystemSettings().OpenKey(path_);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->WriteString("File", "C:\\fw\\caf\xe9.bin"));
    EXPECT_TRUE(key->WriteString("Empty", ""));
    EXPECT_TRUE(key->WriteString("Long", long_text));
    EXPECT_TRUE(key->WriteDword("Layout", 0xFFFFFFFFu));
  }
  const auto key = port::SystemSettings().OpenKey(path_);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("File"), "C:\\fw\\caf\xe9.bin");
  EXPECT_EQ(key->ReadString("Empty"), "");
  EXPECT_EQ(key->ReadString("Long"), long_text);
  EXPECT_EQ(key->ReadDword("Layout"), 0xFFFFFFFFu);
}

TEST_F(RegistrySettingsTest, MissingMistypedAndUnstorableValuesAreRefused) {
  const auto key = port::SystemSettings().OpenKey(path_);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->WriteString("Text", "7"));
  ASSERT_TRUE(key->WriteDword("Number", 7));
  EXPECT_EQ(key->ReadString("Missing"), std::nullopt);
  EXPECT_EQ(key->ReadDword("Missing"), std::nullopt);
  EXPECT_EQ(key->ReadDword("Text"), std::nullopt);
  EXPECT_EQ(key->ReadString("Number"), std::nullopt);
  // A REG_SZ cannot hold a NUL: refused, and the old value stays.
  EXPECT_FALSE(key->WriteString("Text", std::string("a\0b", 3)));
  EXPECT_EQ(key->ReadString("Text"), "7");

  for (const char* bad : {"", "a\\\\b", "a\\..\\b", "a/b"}) {
    EXPECT_EQ(port::SystemSettings().OpenKey(bad), nullptr) << bad;
  }
}

TEST_F(RegistrySettingsTest, ForeignValuesReadAsWindowsReadsThem) {
  ASSERT_NE(port::SystemSettings().OpenKey(path_), nullptr);
  const HKEY raw = RawKey();
  // Stored by another program without a terminator, and with text after a NUL.
  const wchar_t bare[] = {L'a', L'b', L'c'};
  const wchar_t inner[] = L"one\0two";
  const uint16_t short_dword = 5;
  RegSetValueExW(raw, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), sizeof bare);
  RegSetValueExW(raw, L"Inner", 0, REG_SZ, reinterpret_cast<const BYTE*>(inner), sizeof inner);
  RegSetValueExW(raw, L"Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&short_dword),
                 sizeof short_dword);
  RegCloseKey(raw);

  const auto key = port::SystemSettings().OpenKey(path_);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("Bare"), "abc");
  EXPECT_EQ(key->ReadString("Inner"), "one");
  EXPECT_EQ(key->ReadDword("Short"), std::nullopt);
}

}  // namespace
