// One device's part in one job that touched its memory, as the history keeps it: what a line
// needs to tell which unit got which image, when, where and with what verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace history {

struct JobRecord {
  std::string time;     // UTC, ISO 8601 to the millisecond: 2026-12-16T07:20:00.123Z
  std::string station;  // the host's name
  std::string version;  // the tool's
  int device = -1;      // the table index the job used
  std::string path;     // the device's system path
  std::string serial;   // its USB serial number; empty when it has none
  std::string kind;     // transport: hid, uvc, uvc-vx, uvc-zekta, vendor, bda
  int variant = 0;      // extension-unit variant
  uint16_t vid = 0;
  uint16_t pid = 0;
  int gen = 0;          // chip generation; 0 when unknown
  std::string memory;   // the boot memory: eeprom or flash; empty when unknown
  std::string job;      // the command: download, upload, page set, flash write, ...
  std::string options;  // its options, as given
  std::string file;     // the image's file name; empty when the job had none
  std::optional<uint64_t> fileSize;
  std::optional<uint32_t> fileCrc;  // CRC-32 of the whole file
  std::string verdict;              // PASS or NG
  std::string status;               // the final status text
  int64_t durationMs = 0;
  // Unique across stations, so that a record sent twice to a shared history is kept once; given
  // when the record is first kept.
  std::string uid;

  bool operator==(const JobRecord&) const = default;
};

// Which records a listing takes; newest first.
struct HistoryQuery {
  // A time or date in the records' form: the records from it on.
  std::optional<std::string> since = std::nullopt;
  std::optional<std::string> verdict = std::nullopt;  // PASS or NG
  std::optional<uint16_t> vid = std::nullopt;
  std::optional<uint16_t> pid = std::nullopt;
  size_t limit = 100;
};

}  // namespace history
