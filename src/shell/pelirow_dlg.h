// The main dialog's controller: the device connection, the Download and Upload buttons, the
// progress of a job and the boot memory's write protection around a download. It owns no window;
// a DialogView shows it and feeds it the window's events.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fwjob/progress.h"
#include "session/job_history.h"

#include "shell/dialog_template.h"
#include "shell/dialog_view.h"

// The caption of the dialog's own message boxes.
inline constexpr const char* kAppTitle = "Pelirow";

inline constexpr uintptr_t kReinitTimer = 1;
inline constexpr uint32_t kReinitDelayMs = 1250;
// Sends a job's records to a shared history once its verdict is on screen.
inline constexpr uintptr_t kHistoryTimer = 2;
inline constexpr uint32_t kHistoryDelayMs = 100;

inline constexpr const char* kInitSuccessText = "USB Device Initialize Success!!!";
inline constexpr const char* kInitFailureText = "USB Device Initialize Failure!!!";
inline constexpr const char* kEraseText = "Erase all EEPROM content, please wait ...";
inline constexpr const char* kUploadNoDeviceText = "USB Device Not Found!!!";

inline constexpr shell::Rgb kPassColour{0, 255, 0};
inline constexpr shell::Rgb kFailColour{255, 0, 0};

class CPelirowDlg {
 public:
  // Opens the device connection, before any window exists.
  CPelirowDlg();
  // Closes the connection if OnDestroy has not, once no worker can still be using it.
  ~CPelirowDlg();
  CPelirowDlg(const CPelirowDlg&) = delete;
  CPelirowDlg& operator=(const CPelirowDlg&) = delete;

  // The window now exists (not owned); everything below needs it, OnDestroy lets it go.
  void AttachView(shell::DialogView* view) { m_view = view; }

  bool OnInitDialog();
  // Every device-change notification: re-initialise once they have stopped for a while.
  intptr_t OnDeviceChange();
  void OnTimer(uintptr_t id);
  void OnBnClickedDownload();
  void OnBnClickedUpload();
  void OnBnClickedBrowse();
  void OnOK();
  void OnCancel();
  void OnDestroy();
  intptr_t OnFwProgress(uintptr_t code, intptr_t value);
  // The verdict box's background for its text: green for PASS, red for NG, else the normal one;
  // nullopt for every other control.
  std::optional<shell::Rgb> OnCtlColor(int control_id, std::string_view text) const;

  // Message map: a button click by control id, and a message posted to the view. False when the
  // dialog has no handler for it.
  bool OnCommand(int control_id);
  bool OnWindowMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);

  int Icon() const { return m_hIcon; }
  bool DeviceOpen() const { return m_devOpen != 0; }
  bool Busy() const { return m_busy != 0; }

 private:
  // true: controls into members; false: members into controls.
  void DoDataExchange(bool save);
  void UpdateData(bool save) { DoDataExchange(save); }
  std::string DeviceStateText() const;
  void EnableJobButtons(bool enable);
  void SetVerdictFont();
  // Re-initialisation and close wait for this: the library's init and close take no lock.
  void WaitForWorker() const;
  // A job's thread is still active.
  static bool JobRunning();
  void CloseDevice();
  // The job's devices and start, for its history records.
  void StartRecord(const char* job, const std::string& file);
  // Keeps the ended job's records; when they cannot be kept, a warning line on the status and
  // the warning to show once the verdict is on screen.
  std::optional<std::string> KeepRecords();
  void ForwardRecords();
  // The status control has room for one line: a warning also comes in a box.
  void ShowWarning(const std::string& warning);

  shell::DialogView* m_view = nullptr;
  // m_progress is control IDC_PROGRESS of the view.
  std::string m_strStatus;
  std::string m_strFile;
  std::string m_strTime;
  std::string m_strBytes;
  std::string m_strVerdict;
  int m_hIcon = shell::IDR_MAINFRAME;
  shell::Rgb m_brushPass = kPassColour;
  shell::Rgb m_brushFail = kFailColour;
  int m_devOpen = 0;
  int m_busy = 0;
  uint8_t m_uploadFlag = 0;
  // The results of the running job's devices, gathered until its verdict takes them.
  std::vector<fwjob::FwDeviceResult> m_deviceResults;
  // PELIROW_HISTORY's history, or the user's own.
  session::JobHistory m_history{""};
  session::JobDescription m_job;
  std::vector<session::DeviceSnapshot> m_jobDevices;
  std::chrono::steady_clock::time_point m_jobStarted;
  bool m_forwardPending = false;
  // The last forward failed: the operator has been told once, the status says it each time.
  bool m_serverUnreached = false;

  bool m_verdictFontSet = false;
  // The quit has been posted; late progress of an abandoned job changes nothing.
  bool m_quitting = false;
  bool m_reinitAfterJob = false;  // a re-initialisation was put off until a job's end
};
