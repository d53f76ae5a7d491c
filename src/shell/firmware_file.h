// The download's firmware file: the one *.bin entry of the current folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "shell/dialog_view.h"

namespace shell {

inline constexpr FileFilter kFirmwareFileFilter{"Firmware File(*.bin)", "*.bin"};

inline constexpr const char* kNoBinFileText =
    "You should set One BinFile on the same folder before pressing Download button!!";
inline constexpr const char* kManyBinFilesText =
    "You should set Only One BinFile on the same folder before pressing Download button!!";

// The full path of the only *.bin entry of the current directory (every entry counts, folders
// too). With none or more than one, shows why in an OK box with this caption and yields nothing.
std::optional<std::string> FindFirmwareFile(port::Window& window, std::string_view caption);

}  // namespace shell
