#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace port {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Reason(int error_number) {
  return std::strerror(error_number);
}

// errno, or fallback when a failing call left it at 0.
int ErrnoOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

// Flushes and closes the file; 0 once its data is on disk, else the errno of the first failure.
int FinishFile(File file) {
  int failure = 0;
  errno = 0;
  if (std::fflush(file.get()) != 0) failure = ErrnoOr(EIO);
#ifdef _WIN32
  if (failure == 0 && _commit(_fileno(file.get())) != 0) failure = ErrnoOr(EIO);
#else
  if (failure == 0 && fsync(fileno(file.get())) != 0) failure = ErrnoOr(EIO);
#endif
  if (std::fclose(file.release()) != 0 && failure == 0) failure = ErrnoOr(EIO);
  return failure;
}

// A new, exclusively created file next to target; its name goes to temp.
File CreateTempBeside(const fs::path& target, fs::path* temp) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    *temp = folder / ("." + target.filename().string() + suffix);
    errno = 0;
    if (std::FILE* file = std::fopen(temp->string().c_str(), "wbx")) return File(file);
    if (errno != EEXIST) break;
  }
  return nullptr;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadInputFile(const std::string& path, size_t max_bytes,
                                                  std::string_view limit_note, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    *error = path + ": " + reason;
    return std::nullopt;
  };
  if (path.empty()) return fail("no file name");

  // Checked before opening: opening a FIFO would wait for a writer that may never come.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return fail(ec.message());
  if (fs::is_directory(status)) return fail("is a directory");
  if (!fs::is_regular_file(status)) return fail("not a regular file");

  errno = 0;
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail("cannot open: " + Reason(ErrnoOr(EIO)));

  // One byte past the limit tells a file that is too large from one that is exactly full.
  std::vector<uint8_t> bytes(max_bytes + 1);
  errno = 0;
  const size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) return fail("cannot read: " + Reason(ErrnoOr(EIO)));
  if (count > max_bytes) {
    std::string reason = "larger than " + std::to_string(max_bytes) + " bytes";
    if (!limit_note.empty()) reason += " (" + std::string(limit_note) + ")";
    return fail(reason);
  }
  bytes.resize(count);
  return bytes;
}

std::string InputFileProblem(const std::string& path) {
  if (path.empty()) return Reason(ENOENT);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return Reason(ENOENT);
  if (ec) return ec.message();
  if (fs::is_directory(status)) return Reason(EISDIR);
  if (!fs::is_regular_file(status)) return "not a regular file";
  errno = 0;
  if (File file{std::fopen(path.c_str(), "rb")}; !file) return Reason(ErrnoOr(EIO));
  return "";
}

bool CheckOutputFile(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    *error = path + ": " + reason;
    return false;
  };
  if (path.empty()) return fail("no file name");
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return fail("is a directory");
  if (status.type() == fs::file_type::not_found) {
    const fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) return fail("a link to nothing");
    if (!target.has_filename()) return fail("not a file name");
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::file_status folder_status = fs::status(folder, ec);
    if (folder_status.type() == fs::file_type::not_found) return fail("no such folder");
    if (!fs::is_directory(folder_status))
      return fail(std::make_error_code(std::errc::not_a_directory).message());
    return true;
  }
  if (ec) return fail(ec.message());
  if (!fs::is_regular_file(status)) return fail("not a regular file");
  return true;
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error) {
  const auto fail = [&](const std::string& reason) {
    *error = path + ": " + reason;
    return false;
  };
  if (!CheckOutputFile(path, error)) return false;
  std::error_code ec;
  // Through a link the file it names is replaced, not the link.
  fs::path target(path);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);
    if (ec) return fail(ec.message());
  }

  fs::path temp;
  File file = CreateTempBeside(target, &temp);
  if (!file) return fail("cannot create: " + Reason(ErrnoOr(EIO)));

  errno = 0;
  int failure = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    failure = ErrnoOr(EIO);
  }
  const int finish_failure = FinishFile(std::move(file));
  if (failure == 0) failure = finish_failure;
  if (failure != 0) {
    fs::remove(temp, ec);
    return fail("cannot write: " + Reason(failure));
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail("cannot write: " + ec.message());
  }
  return true;
}

}  // namespace port
