// The records of a generation-5 chip's flash: the 16-byte BootConfig at address 0 that locates
// the code, the 320-byte DeviceConfig 8 KiB into the code that carries the device's USB identity,
// and the DevSettings record in which the library hands that identity out and takes it back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devlib/base/le_field.h"

namespace devlib {

using le24 = LeField<uint32_t, 3>;

// Flash bytes 0..15; the header a two-image download writes (image 0 the boot code, image 1 the
// user code).
struct BootConfig {
  uint8_t Unused0[2]{};
  le24 BootAddr;
  le24 BootSize;
  uint8_t Unused8[2]{};
  le24 UserCodeAddr;
  le24 UserCodeSize;  // 0: no user code
};

inline constexpr size_t kUsbDescriptorTextBytes = 60;  // 30 UTF-16 characters
inline constexpr uint8_t kUsbStringDescriptorType = 3;

struct UsbStringSlot {
  uint8_t bLength = 0;  // 2 + text bytes
  uint8_t bDescriptorType = 0;
  uint8_t Text[kUsbDescriptorTextBytes]{};  // UTF-16LE
};

inline constexpr size_t kSettingBytes = 18;
inline constexpr size_t kExtSettingBytes = 30;
inline constexpr size_t kConfigReservedBytes = 4;

struct DeviceConfig {
  le32 Signature;  // 0x9567 << 16 | the maker's USB vendor ID
  le16 FwVersion;  // major in the high byte
  le16 Vid;
  le16 Pid;
  UsbStringSlot String1;
  UsbStringSlot String0;
  UsbStringSlot String2;
  uint8_t SettingByte1 = 0;
  uint8_t SettingByte2 = 0;
  le16 SettingWord1;
  le16 SettingWord2;
  le16 SettingWord3;
  le16 SettingWord4;
  uint8_t SettingBytes[kSettingBytes]{};
  UsbStringSlot String4;                     // the fourth string
  uint8_t Reserved[kConfigReservedBytes]{};  // never changed by the library
  uint8_t ExtSettings[kExtSettingBytes]{};   // byte 0: the default UVC property value
};

// A loaded configuration and where it came from, so a store can write it back.
struct DeviceConfigState {
  uint8_t ChipKind = 0;  // 1 without user code, 2 with
  BootConfig Boot;
  uint32_t CodeAddr = 0;      // A: the user code if there is one, else the boot code
  uint32_t ConfigAddr = 0;    // K = A + 0x2000
  uint32_t ConfigSector = 0;  // the 4 KiB sector holding K
  DeviceConfig Config;
};

inline constexpr size_t kDevSettingsTextBytes = 260;

// The settings record of ovVidHidCls_GetDevSettings / ovVidHidCls_SetDevSettings, in the
// calling program's memory. Strings are ANSI and NUL-terminated.
struct DevSettings {
  char ChipName[kDevSettingsTextBytes];  // "VX3100" or "VX3300"
  uint16_t Vid;
  uint16_t Pid;
  uint16_t FwVersion;
  char String1[kDevSettingsTextBytes];
  char String0[kDevSettingsTextBytes];
  char String2[kDevSettingsTextBytes];
  char String4[kDevSettingsTextBytes];
  uint8_t ExtSettings[kExtSettingBytes];
  uint32_t ChipGen;  // 5
  uint32_t ChipKind;
  uint8_t SettingByte1;
  uint8_t SettingByte2;
  uint16_t SettingWord1;
  uint16_t SettingWord2;
  uint16_t SettingWord3;
  uint16_t SettingWord4;
  uint8_t SettingBytes[kSettingBytes];
};

static_assert(sizeof(le24) == 3 && alignof(le24) == 1);

static_assert(sizeof(BootConfig) == 16);
static_assert(offsetof(BootConfig, BootAddr) == 2);
static_assert(offsetof(BootConfig, BootSize) == 5);
static_assert(offsetof(BootConfig, UserCodeAddr) == 10);
static_assert(offsetof(BootConfig, UserCodeSize) == 13);

static_assert(sizeof(UsbStringSlot) == 62);
static_assert(sizeof(DeviceConfig) == 320);
static_assert(offsetof(DeviceConfig, FwVersion) == 0x004);
static_assert(offsetof(DeviceConfig, Vid) == 0x006);
static_assert(offsetof(DeviceConfig, Pid) == 0x008);
static_assert(offsetof(DeviceConfig, String1) == 0x00A);
static_assert(offsetof(DeviceConfig, String0) == 0x048);
static_assert(offsetof(DeviceConfig, String2) == 0x086);
static_assert(offsetof(DeviceConfig, SettingByte1) == 0x0C4);
static_assert(offsetof(DeviceConfig, SettingByte2) == 0x0C5);
static_assert(offsetof(DeviceConfig, SettingWord1) == 0x0C6);
static_assert(offsetof(DeviceConfig, SettingWord4) == 0x0CC);
static_assert(offsetof(DeviceConfig, SettingBytes) == 0x0CE);
static_assert(offsetof(DeviceConfig, String4) == 0x0E0);
static_assert(offsetof(DeviceConfig, Reserved) == 0x11E);
static_assert(offsetof(DeviceConfig, ExtSettings) == 0x122);

static_assert(sizeof(DevSettings) == 1372);
static_assert(offsetof(DevSettings, Vid) == 0x104);
static_assert(offsetof(DevSettings, Pid) == 0x106);
static_assert(offsetof(DevSettings, FwVersion) == 0x108);
static_assert(offsetof(DevSettings, String1) == 0x10A);
static_assert(offsetof(DevSettings, String0) == 0x20E);
static_assert(offsetof(DevSettings, String2) == 0x312);
static_assert(offsetof(DevSettings, String4) == 0x416);
static_assert(offsetof(DevSettings, ExtSettings) == 0x51A);
static_assert(offsetof(DevSettings, ChipGen) == 0x538);
static_assert(offsetof(DevSettings, ChipKind) == 0x53C);
static_assert(offsetof(DevSettings, SettingByte1) == 0x540);
static_assert(offsetof(DevSettings, SettingByte2) == 0x541);
static_assert(offsetof(DevSettings, SettingWord1) == 0x542);
static_assert(offsetof(DevSettings, SettingWord4) == 0x548);
static_assert(offsetof(DevSettings, SettingBytes) == 0x54A);

}  // namespace devlib
