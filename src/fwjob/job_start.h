// Starting a job: the request is checked, the image loaded and checked, the job state filled
// and exactly one worker thread started. Every refusal is shown at once in a message box over
// the request's window, and the operation then returns null.
#pragma once

#include <cstdint>
#include <memory>

#include "fwjob/job_request.h"
#include "platform/thread.h"

namespace fwjob {

// The size of a regular file in bytes; 0 when it cannot be opened (or is no regular file).
uint32_t fwjob_GetFileSize(const char* path);

std::shared_ptr<port::Thread> fwjob_StartDownload(FwJobRequest& request);
std::shared_ptr<port::Thread> fwjob_StartUpload(const FwUploadRequest& request);
// Page-alternating boot download: only hWnd, file 0's path, layout and deviceSetting count.
std::shared_ptr<port::Thread> fwjob_StartPageDownload(const FwJobRequest& request);

}  // namespace fwjob
