// Exit statuses of the pelirow command.
#pragma once

namespace cli {

inline constexpr int kExitOk = 0;      // success, PASS
inline constexpr int kExitFailed = 1;  // the device operation or the job failed
inline constexpr int kExitRefused =
    2;  // refused before any device work: usage, file, checksum, limit

}  // namespace cli
