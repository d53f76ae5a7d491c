/*
 * Holds the table that pairs each command name with the function that sets it up. The table is
 * static, so the returned span stays valid after the call.
 */
#include "cli/commands.h"

namespace cli {

std::span<const CommandEntry> Commands() {
  static constexpr CommandEntry kCommands[] = {
      {"download", &SetUpDownload},
      {"flash", &SetUpFlash},
      {"history", &SetUpHistory},
      {"i2c", &SetUpI2c},
      {"image", &SetUpImage},
      {"info", &SetUpInfo},
      {"list", &SetUpList},
      {"page", &SetUpPage},
      {"reg", &SetUpReg},
      {"settings", &SetUpSettings},
      {"slot-download", &SetUpSlotDownload},
      {"two-image", &SetUpTwoImage},
      {"upload", &SetUpUpload},
      {"usb-string", &SetUpUsbString},
      {"user-area", &SetUpUserArea},
  };
  return kCommands;
}

}  // namespace cli
