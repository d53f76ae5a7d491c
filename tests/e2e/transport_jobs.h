// The end-to-end check every non-HID transport shares: a boot download over it leaves the same
// memories as over HID for the same file, and an upload gives the file back.
#pragma once

#include <string>
#include <vector>

#include "e2e/job_fixture.h"

namespace e2e {

class TransportJobTest : public JobTest {
 protected:
  // settings (e.g. ",boot=flash") go to the HID reference run and to every device string.
  void ExpectJobsMatchHid(const std::string& settings, const std::vector<std::string>& devices);
};

}  // namespace e2e
