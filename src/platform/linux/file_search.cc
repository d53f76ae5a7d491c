#include "platform/file_search.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace port {
namespace {

bool EndsWithBin(std::string_view name) {
  constexpr std::string_view kSuffix = ".bin";
  if (name.size() < kSuffix.size()) return false;
  return std::equal(kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
                    [](char want, char got) {
                      return want == (got >= 'A' && got <= 'Z' ? got - 'A' + 'a' : got);
                    });
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::string CurrentDirectory() {
  std::string path(256, '\0');
  for (;;) {
    if (getcwd(path.data(), path.size()) != nullptr) {
      path.resize(std::strlen(path.c_str()));
      return path;
    }
    if (errno != ERANGE || path.size() >= (1u << 20)) return {};
    path.resize(path.size() * 2);
  }
}

std::vector<std::string> FindBinFiles(size_t max_entries) {
  const std::unique_ptr<DIR, DirCloser> dir(opendir("."));
  if (!dir) return {};
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return {};
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (EndsWithBin(name)) names.emplace_back(name);
  }
  // Directory order is arbitrary here; a sorted list makes the first match the same every run.
  std::sort(names.begin(), names.end());
  if (names.size() > max_entries) names.resize(max_entries);
  return names;
}

char PathSeparator() {
  return '/';
}

}  // namespace port
