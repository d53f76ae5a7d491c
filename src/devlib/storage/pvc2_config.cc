// Loading and storing the DeviceConfig block, and the single-field operations on it.
#include <algorithm>
#include <array>
#include <cstring>

#include "devlib/base/log.h"
#include "devlib/base/requests.h"
#include "devlib/storage/pvc2.h"
#include "devlib/storage/sflash.h"

namespace devlib {
namespace {

using Sector = std::array<uint8_t, kSFlashSectorSize>;

// The mask works because the sector size is a power of two: with 4 KiB sectors, 0x3F00 gives
// 0x3000.
uint32_t SectorOf(uint32_t address) {
  return address & ~(kSFlashSectorSize - 1);
}

// Where the block starts inside a sector buffer. The subtraction is unsigned, so it holds only
// while ConfigSector is the sector of ConfigAddr; Pvc2_StoreConfig tests that before it relies on
// the result.
uint32_t BlockOffset(const DeviceConfigState& state) {
  return state.ConfigAddr - state.ConfigSector;
}

void TraceBootConfig(const BootConfig& boot) {
  Log("Boot config Info :");
  Log("BootAddr :\t\t0x%08X", static_cast<unsigned>(boot.BootAddr));
  Log("BootSize :\t\t0x%08X", static_cast<unsigned>(boot.BootSize));
  Log("UserCodeAddr :\t0x%08X", static_cast<unsigned>(boot.UserCodeAddr));
  Log("UserCodeSize :\t0x%08X", static_cast<unsigned>(boot.UserCodeSize));
}

// Types 0, 1 and 2; null for any other.
UsbStringSlot* SlotOf(DeviceConfig& config, uint8_t type) {
  // Chosen by name, not by position: in the block String1 lies ahead of String0. No type reaches
  // String4.
  switch (type) {
    case 0:
      return &config.String0;
    case 1:
      return &config.String1;
    case 2:
      return &config.String2;
    default:
      return nullptr;
  }
}

}  // namespace

size_t Pvc2_SlotText(const UsbStringSlot& slot,
                     std::span<char16_t, kUsbDescriptorTextBytes / 2> out) {
  // A length below 2 would wrap in the subtraction, so it counts as no text. 62 gives 60 bytes and
  // 30 characters, 7 gives 5 bytes and 2 characters, and 255 is cut to the slot's 30.
  const size_t bytes = slot.bLength >= 2 ? slot.bLength - 2u : 0;
  const size_t chars = std::min(bytes, kUsbDescriptorTextBytes) / 2;
  for (size_t i = 0; i < chars; ++i)
    out[i] = static_cast<char16_t>(slot.Text[2 * i] | slot.Text[2 * i + 1] << 8);
  return chars;
}

// Bytes behind the new text keep their old values, so a reader depends on the bLength the caller
// sets.
void Pvc2_PutSlotText(UsbStringSlot& slot, std::u16string_view text) {
  const size_t chars = std::min(text.size(), kUsbDescriptorTextBytes / 2);
  for (size_t i = 0; i < chars; ++i) {
    slot.Text[2 * i] = static_cast<uint8_t>(text[i]);
    slot.Text[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

const char* Pvc2_ChipName(uint8_t kind) {
  return kind == 2 ? "VX3300" : "VX3100";
}

// Works on a local copy that is handed over at the very end, so a failed load leaves the caller's
// state as it was.
int Pvc2_LoadConfig(int index, DeviceConfigState* state) {
  if (state == nullptr) return 0;
  DeviceConfigState loaded;
  if (!sflash_Dev_Read(index, 0, sizeof(BootConfig), RecordBytes(loaded.Boot).data())) return 0;
  TraceBootConfig(loaded.Boot);

  // User code, when present, decides both the kind and the base address: with UserCodeAddr 0x4000
  // the block is looked for at 0x6000.
  const bool user_code = loaded.Boot.UserCodeSize != 0;
  loaded.ChipKind = user_code ? 2 : 1;
  loaded.CodeAddr = user_code ? loaded.Boot.UserCodeAddr : loaded.Boot.BootAddr;
  loaded.ConfigAddr = loaded.CodeAddr + kPvc2ConfigFromCode;
  if (loaded.ConfigAddr > kPvc2ConfigLimit) {
    Log("Code size error Size:0x%04x", static_cast<unsigned>(loaded.ConfigAddr));
    return 0;
  }
  // The whole sector address, not its low 16 bits: at the limit itself the block starts a
  // sector of its own.
  loaded.ConfigSector = SectorOf(loaded.ConfigAddr);
  // A block that ran past its sector would be stored half into the next one.
  if (BlockOffset(loaded) + sizeof(DeviceConfig) > kSFlashSectorSize) {
    Log("Config block crosses its sector Addr:0x%05x", static_cast<unsigned>(loaded.ConfigAddr));
    return 0;
  }

  Sector sector{};
  if (!sflash_Dev_Read(index, loaded.ConfigSector, kSFlashSectorSize, sector.data())) return 0;
  std::memcpy(&loaded.Config, sector.data() + BlockOffset(loaded), sizeof(DeviceConfig));
  const DeviceConfig& config = loaded.Config;
  Log("Signature:0x%x VID:0x%04x PID:0x%04x FwVersion:0x%04x",
      static_cast<unsigned>(config.Signature), static_cast<unsigned>(config.Vid),
      static_cast<unsigned>(config.Pid), static_cast<unsigned>(config.FwVersion));
  Log("Default UVC property value: 0x%04x", static_cast<unsigned>(config.ExtSettings[0]));
  *state = loaded;
  return 1;
}

int Pvc2_StoreConfig(int index, const DeviceConfigState& state) {
  // The state comes from the caller, so its addresses are tested again before they index the
  // sector buffer.
  if (state.ConfigSector != SectorOf(state.ConfigAddr) ||
      BlockOffset(state) + sizeof(DeviceConfig) > kSFlashSectorSize) {
    return 0;
  }
  Sector written{};
  // Read afresh, so that everything in the sector outside the block is written back as the flash
  // holds it now.
  if (!sflash_Dev_Read(index, state.ConfigSector, kSFlashSectorSize, written.data())) return 0;
  std::memcpy(written.data() + BlockOffset(state), &state.Config, sizeof(DeviceConfig));
  // The update reads the sector back and compares it with what it meant to leave.
  if (!sflash_Update(index, state.ConfigSector, kSFlashSectorSize, written.data())) {
    Log("Write sector data != Read back verifier \n");
    return 0;
  }
  return 1;
}

int Pvc2_GetFwVersion(int index, uint32_t* version) {
  DeviceConfigState state;
  if (version == nullptr || !Pvc2_LoadConfig(index, &state)) return 0;
  *version = state.Config.FwVersion;
  return 1;
}

int Pvc2_GetUSBString(int index, uint8_t type, std::span<char16_t, kUsbStringChars> out) {
  DeviceConfigState state;
  if (out.data() == nullptr || !Pvc2_LoadConfig(index, &state)) return 0;
  const UsbStringSlot* slot = SlotOf(state.Config, type);
  if (slot == nullptr) return 0;
  // Pvc2_SlotText writes characters but no terminator, so the zeros must be there first.
  std::fill(out.begin(), out.end(), u'\0');
  Pvc2_SlotText(*slot, out.first<kUsbDescriptorTextBytes / 2>());
  return 1;
}

int Pvc2_SetUSBString(int index, uint8_t type, std::u16string_view text) {
  // Without a NUL, find gives npos and the whole text stays.
  text = text.substr(0, text.find(u'\0'));
  if (text.size() > kPvc2MaxStringChars) return 0;
  DeviceConfigState state;
  if (!Pvc2_LoadConfig(index, &state)) return 0;
  UsbStringSlot* slot = SlotOf(state.Config, type);
  if (slot == nullptr) {
    Log("%s unknown string type\n", "Pvc2_SetUSBString");
    return 0;
  }
  Pvc2_PutSlotText(*slot, text);
  // The two head bytes count too: 30 characters give 62, an empty text gives 2.
  slot->bLength = static_cast<uint8_t>(2 * text.size() + 2);
  return Pvc2_StoreConfig(index, state);
}

int Pvc2_GetVidPid(int index, uint16_t* vid, uint16_t* pid) {
  DeviceConfigState state;
  if (vid == nullptr || pid == nullptr || !Pvc2_LoadConfig(index, &state)) return 0;
  *vid = state.Config.Vid;
  *pid = state.Config.Pid;
  return 1;
}

int Pvc2_SetVidPid(int index, uint16_t vid, uint16_t pid) {
  DeviceConfigState state;
  // The load supplies all the other fields of the block, so the store changes just these two.
  if (!Pvc2_LoadConfig(index, &state)) return 0;
  state.Config.Vid = vid;
  state.Config.Pid = pid;
  return Pvc2_StoreConfig(index, state);
}

}  // namespace devlib
