// A few hundred seeded jobs under random faults (fewer under the sanitizers): none may say PASS
// over a memory that differs from what it meant to leave, and no failed page download on an
// EEPROM may leave it without a valid page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "e2e/fault_campaign.h"
#include "e2e/pelirow_process.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

// Fewer where every job costs much more: under the sanitizers, and under Wine, where each
// program start and transfer is slow. tests/tools' pelirow_fault_campaign runs thousands.
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
constexpr uint64_t kJobs = 40;
#else
constexpr uint64_t kJobs = 200;
#endif
constexpr uint64_t kFirstSeed = 1;

// PELIROW_CAMPAIGN_SEED=S runs the one job of seed S and keeps its folder.
std::optional<uint64_t> OneSeed() {
  const char* seed = std::getenv("PELIROW_CAMPAIGN_SEED");
  if (seed == nullptr) return std::nullopt;
  return std::stoull(seed);
}

TEST(FaultCampaignTest, NoJobPassesOverAWrongMemory) {
  const std::string pelirow = PelirowPath();
  ASSERT_FALSE(pelirow.empty()) << "PELIROW_BIN_DIR is not set (run through ctest)";
  testing_support::TempDir dir;
  uint64_t passed = 0;
  uint64_t windows = 0;
  uint64_t left_out = 0;
  const std::optional<uint64_t> one = OneSeed();
  const uint64_t first = one.value_or(kFirstSeed);
  const uint64_t jobs = one ? 1 : kJobs;
  for (uint64_t seed = first; seed < first + jobs; ++seed) {
    const std::filesystem::path work =
        one ? std::filesystem::temp_directory_path() / ("pelirow-campaign-" + std::to_string(seed))
            : dir.path() / "job";
    const CampaignJob job = MakeCampaignJob(seed, work);
    if (one) std::cout << job.summary << "\n" << CampaignCommand(pelirow, job) << "\n";
    const CampaignOutcome outcome = RunCampaignJob(pelirow, job, work);
    for (const std::string& fault : outcome.faults) {
      ADD_FAILURE() << "seed " << seed << " (" << job.summary << "): " << fault
                    << "\n  again: " << CampaignCommand(pelirow, job);
    }
    passed += outcome.passed ? 1 : 0;
    windows += outcome.inWindow ? 1 : 0;
    left_out += static_cast<uint64_t>(outcome.leftOut);
  }
  std::cout << jobs << " jobs: " << passed << " PASS, " << jobs - passed << " NG, " << windows
            << " left no valid page inside the flash layout's windows, " << left_out
            << " devices not found by discovery in passed jobs\n";
}

}  // namespace
}  // namespace e2e
