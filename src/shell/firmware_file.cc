#include "shell/firmware_file.h"

#include <vector>

#include "platform/file_search.h"

namespace shell {

std::optional<std::string> FindFirmwareFile(port::Window& window, std::string_view caption) {
  const std::string dir = port::CurrentDirectory();
  // Two names are enough to tell "one" from "more than one". A folder that cannot be named
  // counts as a failed search.
  const std::vector<std::string> names =
      dir.empty() ? std::vector<std::string>{} : port::FindBinFiles(2);
  if (names.empty()) {
    window.MessageBox(kNoBinFileText, caption, port::kMbOk);
    return std::nullopt;
  }
  if (names.size() > 1) {
    window.MessageBox(kManyBinFilesText, caption, port::kMbOk);
    return std::nullopt;
  }
  const char sep = port::PathSeparator();
  // At a root the directory already ends in the separator.
  return dir.back() == sep ? dir + names.front() : dir + sep + names.front();
}

}  // namespace shell
