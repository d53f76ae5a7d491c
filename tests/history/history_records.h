// Job records for the history tests.
#pragma once

#include <string>
#include <vector>

#include "history/job_record.h"

namespace history {

// Record n: device n % 24, its day 2026-12-1(n % 10), the file's size 4096 + n.
inline JobRecord Record(int n, const std::string& verdict, uint16_t pid) {
  JobRecord r;
  // Times follow n only within a block of ten: record 10 falls on the 10th, before record 9 on the
  // 19th.
  r.time = "2026-12-1" + std::to_string(n % 10) + "T08:00:00.000Z";
  r.station = "line-3";
  r.version = "1.0.0";
  r.device = n % 24;
  r.path = "/dev/hidraw" + std::to_string(n);
  r.kind = "hid";
  r.vid = 0x1209;
  r.pid = pid;
  r.gen = 5;
  r.memory = "flash";
  r.job = "download";
  r.options = "--layout 7";
  r.file = "fw.bin";
  r.fileSize = 4096 + n;
  r.fileCrc = 0xCBF43926u;
  r.verdict = verdict;
  // Any verdict other than PASS gets the failure text.
  r.status = verdict == "PASS" ? "Firmware Download/Validate Success." : "EEPROM Access Failure.";
  r.durationMs = 3100 + n;
  return r;
}

// Reduces a listing to its device numbers in order, so a test can check selection and order at
// once. Below 24 the device is n itself.
inline std::vector<int> Devices(const std::vector<JobRecord>& records) {
  std::vector<int> devices;
  for (const JobRecord& r : records)
    devices.push_back(r.device);
  return devices;
}

}  // namespace history
