/*
 * Turns finished commands into history records and puts a warning on the error stream when keeping
 * or forwarding them gives one. RecordJob and MemoryChange both go through Keep, which marks the
 * context; ForwardHistory, run afterwards, does nothing without that mark.
 */
#include "cli/job_history.h"

#include <utility>

namespace cli {
namespace {

session::JobDescription Described(const Context& context, const JobDescription& job) {
  std::string line;
  for (const std::string& arg : context.options.arguments)
    line += (line.empty() ? "" : " ") + arg;
  return {job.name, job.file, job.memory, line};
}

void Keep(const Context& context, const std::vector<history::JobRecord>& records) {
  const session::JobHistory history(context.options.history);
  context.kept = true;
  if (const auto warning = history.Keep(records))
    context.err << "pelirow: warning: " << *warning << '\n';
}

}  // namespace

void RecordJob(const Context& context, const JobDescription& job, const JobOutcome& outcome,
               const std::vector<DeviceSnapshot>& devices) {
  Keep(context, session::JobRecords(Described(context, job), outcome.devices, outcome.ms, devices));
}

// The context is held by reference and must outlive this object. The message count taken here lets
// Done pick out what was reported during the change.
MemoryChange::MemoryChange(const Context& context, JobDescription job, int index)
    : context_(context),
      job_(std::move(job)),
      device_(SnapshotDevice(index)),
      reported_(context.reported.size()) {}

int MemoryChange::Done(int status) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started_)
                      .count();
  std::string failure;
  // Messages "a" and "b" reported since construction give "a; b", so a command must report its
  // failure before it calls Done.
  for (size_t i = reported_; i < context_.reported.size(); ++i)
    failure += (failure.empty() ? "" : "; ") + context_.reported[i];
  const bool passed = status == kExitOk;
  Keep(context_, {session::ChangeRecord(Described(context_, job_), device_, ms, passed,
                                        passed ? "PASS" : failure)});
  return status;
}

void ForwardHistory(const Context& context) {
  const session::JobHistory history(context.options.history);
  if (!context.kept || !history.Shared()) return;
  if (const auto warning = history.Forward())
    context.err << "pelirow: warning: " << *warning << '\n';
}

}  // namespace cli
