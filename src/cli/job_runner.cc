/*
 * Runs one job from start to exit status. RunJob opens the connection, notes the devices, starts
 * the job on a worker thread and pumps the window that receives its progress. Each progress
 * message goes to a JobOutcome, which gathers the result, and to a JobDisplay, which shows it
 * live. After the pump come the warnings, then the history record, then the device lines and
 * verdict as text or JSON.
 */
#include "cli/job_runner.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/console_window.h"
#include "cli/device_library.h"
#include "cli/job_display.h"
#include "cli/job_history.h"
#include "cli/job_outcome.h"
#include "cli/json_writer.h"
#include "cli/terminal.h"
#include "devlib/ovvidhidcls.h"
#include "fwjob/device_connection.h"
#include "fwjob/job_request.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/progress_view.h"
#include "platform/clock.h"

namespace cli {
namespace {

// The job state keeps pointing at the last job's window; this one goes with the command.
class WindowRegistration {
 public:
  explicit WindowRegistration(port::Window* window) : window_(window) {}
  // Clears the pointer only if it is still this window: when another window has been registered
  // since, the exchange fails and leaves that one in place.
  ~WindowRegistration() {
    port::Window* expected = window_;
    fwjob::g_fwJobState.notifyWnd.compare_exchange_strong(expected, nullptr);
  }
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;

 private:
  port::Window* const window_;
};

// The IDs of every device, taken before the job: a device that goes during it is still named.
std::vector<DeviceIds> IdsOfDevices() {
  std::vector<DeviceIds> ids;
  for (int i = 0; i < devlib::ovVidHidCls_GetDevCount(); ++i)
    ids.push_back(GetDeviceIds(i));
  return ids;
}

// An index beyond the list taken before the job gets default IDs instead of an out-of-range read.
DeviceIds IdsOf(const std::vector<DeviceIds>& ids, int index) {
  return index < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(index)] : DeviceIds{};
}

// The word and the detail come from different tests, so a device that validated but did not pass
// in full shows PASS followed by its status text.
std::string DeviceLine(const fwjob::FwDeviceResult& device, const DeviceIds& ids) {
  std::string line = "device " + std::to_string(device.index) + ' ' + FormatIds(ids) + ": " +
                     (device.Validated() ? "PASS" : "NG");
  if (!device.Passed()) line += ' ' + fwjob::fwjob_DeviceStatus(device);
  return line;
}

void PrintJson(const Context& context, const JobOutcome& outcome, const std::string& verdict,
               const std::vector<DeviceIds>& ids) {
  JsonWriter json;
  json.BeginObject().Key("verdict").String(verdict).Key("status").String(outcome.status);
  json.Key("bytes").Int(outcome.bytes).Key("ms").Int(outcome.ms).Key("devices").BeginArray();
  for (const fwjob::FwDeviceResult& device : outcome.devices) {
    const DeviceIds id = IdsOf(ids, device.index);
    json.BeginObject().Key("index").Int(device.index).Key("vid").UInt(id.vid);
    json.Key("pid").UInt(id.pid).Key("verdict").String(device.Validated() ? "PASS" : "NG");
    json.Key("status").String(fwjob::fwjob_DeviceStatus(device)).EndObject();
  }
  json.EndArray().EndObject();
  context.out << json.str() << '\n';
}

}  // namespace

int RunJob(const Context& context, const JobPlan& job) {
  // Locals go in reverse order: the registration is cleared first, then the window is destroyed,
  // and the connection closes last. Declaring them otherwise could leave the job state pointing at
  // a dead window.
  const JobConnection connection;
  ConsoleWindow window(context.err, context.options.yes, TerminalInput(context.err));
  const WindowRegistration registration(&window);
  const std::vector<DeviceIds> ids = IdsOfDevices();
  const std::vector<DeviceSnapshot> devices = SnapshotDevices();

  const uint32_t started = port::GetTickCount();
  const std::shared_ptr<port::Thread> worker = job.start(&window);
  // A refused start leaves no history record and prints no verdict.
  if (worker == nullptr) return kExitRefused;
  if (!job.startedWarning.empty()) context.err << "pelirow: " << job.startedWarning << '\n';

  JobOutcome outcome;
  {
    // The inner scope ends the display before the messages below, so its destructor takes the bar
    // off the error stream first.
    JobDisplay display(context.out, context.err, !context.options.json, IsTerminal(context.err));
    if (!job.startedStatus.empty()) {
      outcome.status = job.startedStatus;
      display.Status(job.startedStatus);
    }
    window.Pump(*worker, [&](const WindowMessage& message) {
      if (message.msg != fwjob::WM_FW_PROGRESS) return;
      const auto code = static_cast<uint16_t>(message.wparam & 0xFFFF);
      const auto value = static_cast<int32_t>(message.lparam);
      const fwjob::FwProgressView view = fwjob::fwjob_ProgressView(code, value);
      // Apply comes first because it may replace outcome.status with a text drawn from the device
      // results; the check below compares that with the view's own text, which Show has just
      // displayed.
      outcome.Apply(code, value, view);
      display.Show(view);
      // A lone device whose protection could not be set again: that error follows the verdict
      // (a gang's device lines name each device's).
      if (view.verdict && outcome.devices.size() == 1 && outcome.status != *view.status)
        display.Status(outcome.status);
    });
  }

  // Independent of the verdict, so a job that passed can still warn here.
  for (const fwjob::FwDeviceResult& device : outcome.devices) {
    if (device.protect != fwjob::FwDeviceResult::kProtectRestored) {
      context.err << "pelirow: device " << int{device.index}
                  << ": the write protection is not set again\n";
    }
  }
  if (outcome.untoldFailure) {
    context.err << "pelirow: " << job.name << " failed: " << *outcome.untoldFailure << '\n';
  } else if (!outcome.verdict) {
    context.err << "pelirow: " << job.name << " ended without a verdict\n";
  }
  // Kept before the verdict is told: a verdict nobody can trace later is worth less. A job that
  // failed posts no elapsed time; its record still says how long it ran.
  JobOutcome recorded = outcome;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
  // gives 512 ms.
  if (!outcome.elapsedPosted) recorded.ms = static_cast<int32_t>(port::GetTickCount() - started);
  RecordJob(context, {job.name, job.file, job.memory}, recorded, devices);
  const std::string verdict = outcome.Passed() ? "PASS" : "NG";
  if (context.options.json) {
    // Takes outcome, not recorded, so a job that posted no elapsed time shows ms as 0 here while
    // its history record has the measured time.
    PrintJson(context, outcome, verdict, ids);
  } else {
    for (const fwjob::FwDeviceResult& device : outcome.devices)
      context.out << DeviceLine(device, IdsOf(ids, device.index)) << '\n';
    context.out << verdict << '\n';
  }
  // Stricter than the printed verdict: a job that passed but left a device unprotected prints PASS
  // and returns kExitFailed.
  return outcome.Clean() ? kExitOk : kExitFailed;
}

// Any result other than 1 counts as not open; the destructor calls fwjob_CloseDevice either way.
JobConnection::JobConnection() : open_(fwjob::fwjob_OpenDevice() == 1) {}

JobConnection::~JobConnection() {
  fwjob::fwjob_CloseDevice();
}

int JobTarget(const Context& context) {
  return context.options.device_given ? context.options.device : fwjob::FW_ALL_DEVICES;
}

}  // namespace cli
