#include "cli/job_runner.h"

#include <optional>

#include "cli/console_window.h"
#include "cli/job_connection.h"
#include "cli/job_display.h"
#include "cli/job_outcome.h"
#include "cli/json_writer.h"
#include "cli/terminal.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/progress_view.h"
#include "fwjob/write_protect.h"

namespace cli {
namespace {

// The job state keeps pointing at the last job's window; this one goes with the command.
class WindowRegistration {
 public:
  explicit WindowRegistration(port::Window* window) : window_(window) {}
  ~WindowRegistration() {
    port::Window* expected = window_;
    g_fwJobState.notifyWnd.compare_exchange_strong(expected, nullptr);
  }
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;

 private:
  port::Window* const window_;
};

void PrintJson(const Context& context, const JobOutcome& outcome, const std::string& verdict) {
  JsonWriter json;
  json.BeginObject().Key("verdict").String(verdict).Key("status").String(outcome.status);
  json.Key("bytes").Int(outcome.bytes).Key("ms").Int(outcome.ms).EndObject();
  context.out << json.str() << '\n';
}

}  // namespace

int RunJob(const Context& context, const JobPlan& job) {
  if (!AddressesDeviceZero(context, job.name)) return kExitRefused;
  const JobConnection connection;
  ConsoleWindow window(context.err, context.options.yes, TerminalInput(context.err));
  const WindowRegistration registration(&window);

  // Without a device the start refuses on its own, and there is no register to drive.
  const bool held = job.holdWriteProtect && connection.open();
  if (held && !fwjob_HoldWriteProtect()) {
    context.err << "pelirow: cannot lift the write protection (GPIO registers 0x84, 0x80); "
                   "going on\n";
  }
  const std::shared_ptr<port::Thread> worker = job.start(&window);
  if (worker == nullptr) {
    const std::optional<std::string> restore_failed =
        held ? fwjob_ReleaseWriteProtect() : std::nullopt;
    if (!restore_failed) return kExitRefused;
    return context.Fail(*restore_failed + " (the write protection is not set again)");
  }

  JobOutcome outcome;
  std::optional<std::string> restore_failed;
  {
    JobDisplay display(context.out, context.err, !context.options.json, IsTerminal(context.err));
    if (!job.startedStatus.empty()) {
      outcome.status = job.startedStatus;
      display.Status(job.startedStatus);
    }
    window.Pump(*worker, [&](const WindowMessage& message) {
      if (message.msg != WM_FW_PROGRESS) return;
      const auto code = static_cast<uint16_t>(message.wparam & 0xFFFF);
      const auto value = static_cast<int32_t>(message.lparam);
      const FwProgressView view = fwjob_ProgressView(code, value);
      outcome.Apply(code, value, view);
      display.Show(view);
    });
    // Also when no verdict came: the bit was cleared for this job, whatever became of it.
    if (held) restore_failed = fwjob_ReleaseWriteProtect();
    if (restore_failed) {
      outcome.status = *restore_failed;
      display.Status(*restore_failed);
    }
  }

  if (restore_failed) {
    context.err << "pelirow: the write protection is not set again\n";
  }
  if (outcome.untoldFailure) {
    context.err << "pelirow: " << job.name << " failed: " << *outcome.untoldFailure << '\n';
  } else if (!outcome.verdict) {
    context.err << "pelirow: " << job.name << " ended without a verdict\n";
  }
  const bool passed = outcome.Passed();
  const std::string verdict = passed ? "PASS" : "NG";
  if (context.options.json) {
    PrintJson(context, outcome, verdict);
  } else {
    context.out << verdict << '\n';
  }
  return passed && !restore_failed ? kExitOk : kExitFailed;
}

}  // namespace cli
