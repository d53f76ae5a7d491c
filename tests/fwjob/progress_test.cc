/*
 * Checks how fwjob_PostProgress turns a code and a value into one message for the window held in
 * the shared g_fwJobState.
 */
#include "fwjob/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "fwjob/job_state.h"
#include "support/recording_window.h"

using namespace fwjob;

namespace {

using testing_support::PostedMessage;

TEST(FwProgressTest, PostsTheCodesLow16BitsAndTheSignedValueToTheJobsWindow) {
  ResetFwJobStateForTest();
  testing_support::RecordingWindow window;
  fwjob_PostProgress(PROG_RANGE, 4096);  // no window yet: dropped

  g_fwJobState.notifyWnd = &window;
  fwjob_PostProgress(PROG_RANGE, 70000);
  // Bit 16 is cut off, so the window sees plain PROG_ELAPSED, and -1 must arrive still negative.
  fwjob_PostProgress(0x10000u | PROG_ELAPSED, -1);
  window.SetPostFails(true);
  fwjob_PostProgress(PROG_DOWNLOAD_OK, 0);  // a failed post is not retried
  window.SetPostFails(false);
  fwjob_PostProgress(PROG_ERASE_RESULT, 1);
  // Drops the global pointer to the local window before that window is destroyed.
  ResetFwJobStateForTest();

  EXPECT_EQ(WM_FW_PROGRESS, 0x401u);
  EXPECT_EQ(window.Messages(), (std::vector<PostedMessage>{{WM_FW_PROGRESS, PROG_RANGE, 70000},
                                                           {WM_FW_PROGRESS, PROG_ELAPSED, -1},
                                                           {WM_FW_PROGRESS, 19, 1}}));
}

}  // namespace
