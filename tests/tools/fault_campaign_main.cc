// The suite's fault campaign at any size, for runs of thousands of jobs outside the suite:
//
//   pelirow_fault_campaign [JOBS] [FIRST_SEED] [PELIROW]
//
// Prints the jobs, their PASS and NG counts, the false PASS (and every other fault) with the
// command that repeats it, and the failed page downloads that left no valid page inside the
// flash layout's windows. Exit status 1 when any job broke a rule.
//
//   pelirow_fault_campaign --cuts LAYOUT [PELIROW]
//
// Cuts the power of a flash page download of that layout after every transfer in turn, over
// either old page, and prints how many of the cut points leave no valid page.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "e2e/fault_campaign.h"
#include "fwjob/eeprom_layout.h"

namespace {

constexpr uint64_t kMostCuts = 100'000;

int SweepCuts(uint8_t layout, const std::string& pelirow, const std::filesystem::path& work) {
  int broken = 0;
  for (unsigned active = 0; active < 2; ++active) {
    uint64_t cuts = 0;
    uint64_t no_page = 0;
    // A cut after the job's last transfer lets it pass: that ends the sweep, as does a bound
    // far above any page download's transfers (a job that can never pass).
    for (uint64_t cut = 1; cut <= kMostCuts; ++cut) {
      const e2e::CampaignJob job = e2e::MakePageCutJob(layout, active, cut, work);
      const e2e::CampaignOutcome outcome = e2e::RunCampaignJob(pelirow, job, work);
      for (const std::string& fault : outcome.faults) {
        std::cout << job.summary << ": " << fault << '\n';
        ++broken;
      }
      if (outcome.passed) break;
      ++cuts;
      no_page += outcome.inWindow ? 1 : 0;
    }
    std::cout << "layout " << int{layout} << ", old image on page " << active << ": " << no_page
              << " of " << cuts << " cut points leave no valid page\n";
  }
  return broken == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / "pelirow-fault-campaign";
  if (argc > 1 && std::string(argv[1]) == "--cuts") {
    const unsigned long layout = argc > 2 ? std::stoul(argv[2]) : 99;
    if (layout >= fwjob::kEepromLayouts.size() || !fwjob::kEepromLayouts[layout].TwoPages()) {
      std::cerr << "--cuts needs a two-page layout (0, 2, 4, 6 or 7)\n";
      return 2;
    }
    const int status =
        SweepCuts(static_cast<uint8_t>(layout), argc > 3 ? argv[3] : PELIROW_DEFAULT_BINARY, work);
    std::filesystem::remove_all(work);
    return status;
  }
  const uint64_t jobs = argc > 1 ? std::stoull(argv[1]) : 1000;
  const uint64_t first = argc > 2 ? std::stoull(argv[2]) : 1;
  const std::string pelirow = argc > 3 ? argv[3] : PELIROW_DEFAULT_BINARY;

  uint64_t passed = 0;
  uint64_t broken = 0;
  uint64_t false_passes = 0;
  uint64_t windows = 0;
  uint64_t left_out = 0;
  for (uint64_t seed = first; seed < first + jobs; ++seed) {
    const e2e::CampaignJob job = e2e::MakeCampaignJob(seed, work);
    const e2e::CampaignOutcome outcome = e2e::RunCampaignJob(pelirow, job, work);
    passed += outcome.passed ? 1 : 0;
    windows += outcome.inWindow ? 1 : 0;
    left_out += static_cast<uint64_t>(outcome.leftOut);
    for (const std::string& fault : outcome.faults) {
      if (fault.find("PASS") != std::string::npos) ++false_passes;
      std::cout << "seed " << seed << " (" << job.summary << "): " << fault
                << "\n  again: " << e2e::CampaignCommand(pelirow, job) << '\n';
    }
    broken += outcome.faults.empty() ? 0 : 1;
  }
  std::filesystem::remove_all(work);
  std::cout << "jobs " << jobs << ", PASS " << passed << ", NG " << jobs - passed << ", false PASS "
            << false_passes << ", jobs breaking a rule " << broken
            << ", no valid page inside the flash windows " << windows
            << ", devices not found by discovery in passed jobs " << left_out << '\n';
  return broken == 0 ? 0 : 1;
}
