// Seeded random jobs under random faults, each run as the real program against emulated bridges
// and then checked by a fresh emulated chip powered up on each bridge's state folder: a
// device that the job calls PASS must hold exactly what the job meant to leave, and after a
// page-alternating download that failed a valid page must still be active.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Bytes a memory must hold at an address.
struct MemoryRange {
  bool flash = false;  // else the EEPROM
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// What one device of a job must hold afterwards.
struct DeviceExpectation {
  std::vector<MemoryRange> onPass;  // all of them, when the job calls the device PASS
  // After a failed page-alternating download: one of these sets (a header and the page it
  // selects) must hold in full. Empty for other jobs.
  std::vector<std::vector<MemoryRange>> validPages;
  bool windows = false;        // the layout has windows in which a cut leaves no valid page
  bool endsProtected = false;  // a flash the job ran to its end, on PASS or NG
};

struct CampaignJob {
  uint64_t seed = 0;
  std::string summary;            // the kind of job and its faults, for a report
  std::vector<std::string> args;  // pelirow's arguments, emulated devices included
  std::vector<DeviceExpectation> devices;
  uint32_t uploadSize = 0;  // an upload of device 0's EEPROM into work/up.bin; 0: none
};

struct CampaignOutcome {
  bool passed = false;  // the job's own verdict
  // The checks that failed: a PASS over a wrong memory, no valid page after a failed page
  // download, a run that crashed or hung. Empty when all held.
  std::vector<std::string> faults;
  // A failed page download that left no valid page inside the format's unavoidable windows
  // (flash header sector, layout 0's shared sector): counted, not a fault.
  bool inWindow = false;
  // Devices of a passed job that discovery did not find, so the job never took them.
  int leftOut = 0;
};

// The job of one seed, with its files and state folders in work (created, emptied first).
CampaignJob MakeCampaignJob(uint64_t seed, const std::filesystem::path& work);

// A page download onto one flash-booting bridge whose valid old image is on page `active`, with
// its power cut after `cutAfter` transfers (0: never): the sweep that measures the windows.
CampaignJob MakePageCutJob(uint8_t layout, unsigned active, uint64_t cutAfter,
                           const std::filesystem::path& work);

// Runs the job with the program at pelirow and checks what it left.
CampaignOutcome RunCampaignJob(const std::string& pelirow, const CampaignJob& job,
                               const std::filesystem::path& work);

// The command that repeats the job by hand.
std::string CampaignCommand(const std::string& pelirow, const CampaignJob& job);

}  // namespace e2e
