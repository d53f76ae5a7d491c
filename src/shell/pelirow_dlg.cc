#include "shell/pelirow_dlg.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include "devlib/ovvidhidcls.h"
#include "fwjob/device_connection.h"
#include "fwjob/job_request.h"
#include "fwjob/job_start.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/progress_view.h"
#include "shell/firmware_file.h"
#include "shell/pelirow_settings.h"

using namespace shell;

namespace {

constexpr const char* kDownloadCaption = "Firmware Download";
constexpr const char* kUploadCaption = "Firmware Upload";
constexpr int kVerdictFontPixels = 32;  // 24 points at 96 dots per inch
constexpr uint32_t kUploadSize = 0x4000;

}  // namespace

CPelirowDlg::CPelirowDlg() {
  m_devOpen = fwjob::fwjob_OpenDevice();
}

CPelirowDlg::~CPelirowDlg() {
  if (m_devOpen) CloseDevice();
}

void CPelirowDlg::DoDataExchange(bool save) {
  struct Text {
    int id;
    std::string* member;
  };
  const Text texts[] = {{IDC_STATUS, &m_strStatus},
                        {IDC_FILE_NAME, &m_strFile},
                        {IDC_TIME, &m_strTime},
                        {IDC_BYTES, &m_strBytes},
                        {IDC_VERDICT, &m_strVerdict}};
  for (const Text& text : texts) {
    if (save) {
      *text.member = m_view->GetControlText(text.id);
    } else {
      m_view->SetControlText(text.id, *text.member);
    }
  }
  if (!save) m_view->SetControlBackground(IDC_VERDICT, OnCtlColor(IDC_VERDICT, m_strVerdict));
}

std::string CPelirowDlg::DeviceStateText() const {
  uint8_t major = 0;
  uint8_t minor = 0;
  if (!fwjob::fwjob_GetFwVersion(&major, &minor)) return kInitSuccessText;
  char text[64];
  std::snprintf(text, sizeof text, "%s (v%02X.%02X)", kInitSuccessText, major, minor);
  return text;
}

void CPelirowDlg::EnableJobButtons(bool enable) {
  m_view->EnableControl(IDC_DOWNLOAD, enable);
  m_view->EnableControl(IDC_UPLOAD, enable);
}

void CPelirowDlg::SetVerdictFont() {
  // One font for the dialog's life, not one more per verdict.
  if (m_verdictFontSet) return;
  m_view->SetControlFontPixels(IDC_VERDICT, kVerdictFontPixels);
  m_verdictFontSet = true;
}

bool CPelirowDlg::JobRunning() {
  const std::shared_ptr<port::Thread> worker = fwjob::g_fwJobState.worker.Get();
  return worker != nullptr && worker->StillActive();
}

void CPelirowDlg::WaitForWorker() const {
  for (;;) {
    const std::shared_ptr<port::Thread> worker = fwjob::g_fwJobState.worker.Get();
    if (worker == nullptr || !worker->StillActive()) return;
    worker->Wait(1000);
  }
}

void CPelirowDlg::CloseDevice() {
  WaitForWorker();
  fwjob::fwjob_CloseDevice();
  m_devOpen = 0;
}

void CPelirowDlg::StartRecord(const char* job, const std::string& file) {
  m_job = {job, file, "", "pelirow-gui"};
  m_jobDevices = session::SnapshotDevices();
  m_jobStarted = std::chrono::steady_clock::now();
}

std::optional<std::string> CPelirowDlg::KeepRecords() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - m_jobStarted)
                      .count();
  const auto warning =
      m_history.Keep(session::JobRecords(m_job, m_deviceResults, ms, m_jobDevices));
  if (warning) m_strStatus += "\nwarning: " + *warning;
  // A server that does not answer holds the window up to its timeout: not before the verdict
  // is on screen.
  if (!m_deviceResults.empty() && m_history.Shared()) {
    m_forwardPending = true;
    m_view->SetTimer(kHistoryTimer, kHistoryDelayMs);
  }
  return warning;
}

void CPelirowDlg::ForwardRecords() {
  m_forwardPending = false;
  const auto warning = m_history.Forward();
  const bool told = std::exchange(m_serverUnreached, warning.has_value());
  if (!warning || m_view == nullptr) return;
  UpdateData(true);
  m_strStatus += "\nwarning: " + *warning;
  UpdateData(false);
  if (!told) ShowWarning(*warning);
}

void CPelirowDlg::ShowWarning(const std::string& warning) {
  std::string text = warning;
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  m_view->MessageBox(text, kAppTitle, port::kMbOk | port::kMbIconExclamation);
}

bool CPelirowDlg::OnInitDialog() {
  // What the framework's initialisation does: the members' (empty) texts replace the template's.
  UpdateData(false);
  m_view->SetIcon(m_hIcon);
  if (m_devOpen) {
    m_strStatus = DeviceStateText();
    EnableJobButtons(true);
  } else {
    m_strStatus = kInitFailureText;
    EnableJobButtons(false);
  }
  m_strVerdict.clear();
  m_busy = 0;
  UpdateData(false);
  if (std::optional<std::string> name = LoadFirmwareFileName()) {
    m_strFile = std::move(*name);
    UpdateData(false);
  }
  return true;
}

intptr_t CPelirowDlg::OnDeviceChange() {
  m_view->KillTimer(kReinitTimer);
  m_view->SetTimer(kReinitTimer, kReinitDelayMs);
  return 0;
}

void CPelirowDlg::OnTimer(uintptr_t id) {
  m_view->KillTimer(id);
  if (id == kHistoryTimer) {
    ForwardRecords();
    return;
  }
  if (id != kReinitTimer || m_quitting) return;
  // Opening closes the library first, and a job still inside it would meet a closed one: while
  // it runs, the re-initialisation is put off by another period, and the window goes on
  // painting its progress. A device the job was writing that has gone ends the job with NG.
  if (JobRunning()) {
    m_view->SetTimer(kReinitTimer, kReinitDelayMs);
    m_reinitAfterJob = true;
    return;
  }
  UpdateData(true);
  if (m_devOpen) fwjob::fwjob_CloseDevice();
  m_devOpen = fwjob::fwjob_OpenDevice();
  if (m_devOpen) {
    // After a job the screen keeps its verdict and status, which the operator has yet to read.
    if (!m_reinitAfterJob) {
      m_strStatus = DeviceStateText();
      m_strVerdict.clear();
    }
    EnableJobButtons(!m_busy);
  } else {
    m_strStatus = kInitFailureText;
    EnableJobButtons(false);
  }
  m_reinitAfterJob = false;
  UpdateData(false);
}

void CPelirowDlg::OnBnClickedDownload() {
  UpdateData(true);
  m_strFile.clear();
  m_strVerdict.clear();
  std::optional<std::string> file = FindFirmwareFile(*m_view, kAppTitle);
  if (!file) {
    UpdateData(false);
    return;
  }
  m_strFile = std::move(*file);

  fwjob::FwJobRequest request;
  request.hWnd = m_view;
  request.kind = fwjob::FW_JOB_BOOT;
  std::string error;
  if (!request.file[0].SetPath(m_strFile, &error)) {
    m_view->MessageBox(m_strFile + ": " + error, kDownloadCaption, port::kMbOk);
    UpdateData(false);
    return;
  }
  request.file[0].size = fwjob::fwjob_GetFileSize(m_strFile.c_str());
  request.headerBlock[0] = static_cast<uint8_t>(kMakerVid);
  request.headerBlock[1] = static_cast<uint8_t>(kMakerVid >> 8);
  request.layout = 1;
  request.deviceSetting = 1;

  // The job lifts and restores each device's write protection itself.
  const bool busy = m_devOpen != 0;
  const std::string status = m_strStatus;
  if (busy) {
    m_strStatus = kEraseText;
    EnableJobButtons(false);
    m_busy = 1;
  }
  m_deviceResults.clear();
  UpdateData(false);
  StartRecord("download", m_strFile);
  if (fwjob::fwjob_StartDownload(request) != nullptr || !busy) return;

  // Refused: the start has said why and no final progress code will come.
  m_busy = 0;
  EnableJobButtons(true);
  m_strStatus = status;
  UpdateData(false);
}

void CPelirowDlg::OnBnClickedUpload() {
  if (!m_devOpen) {
    m_view->MessageBox(kUploadNoDeviceText, kUploadCaption, port::kMbOk);
    return;
  }
  const std::optional<std::string> path = m_view->AskSaveFile(kFirmwareFileFilter);
  if (!path) return;

  fwjob::FwUploadRequest request;
  request.hWnd = m_view;
  request.kind = fwjob::FW_JOB_BOOT;
  request.address = 0;
  request.size = kUploadSize;
  request.uploadFlag = m_uploadFlag;
  std::string error;
  if (!request.SetPath(*path, &error)) {
    m_view->MessageBox(*path + ": " + error, kUploadCaption, port::kMbOk);
    return;
  }
  UpdateData(true);
  EnableJobButtons(false);
  // A refusal has been shown and no final code will re-enable the buttons.
  m_deviceResults.clear();
  StartRecord("upload", *path);
  if (fwjob::fwjob_StartUpload(request) == nullptr) EnableJobButtons(true);
}

void CPelirowDlg::OnBnClickedBrowse() {
  std::optional<std::string> path = m_view->AskOpenFile(kFirmwareFileFilter);
  if (!path) return;
  UpdateData(true);
  m_strFile.clear();
  UpdateData(false);
  m_view->Invalidate();
  m_strFile = std::move(*path);
  UpdateData(false);
}

void CPelirowDlg::OnOK() {
  UpdateData(true);
  SaveSettings(m_strFile);
  m_view->EndDialog(IDOK);
}

void CPelirowDlg::OnCancel() {
  m_view->EndDialog(IDCANCEL);
}

void CPelirowDlg::OnDestroy() {
  if (m_view == nullptr) return;
  UpdateData(true);
  SaveSettings(m_strFile);
  m_view = nullptr;
  // A window closed before the timer: the records go now, not with a later program's job.
  if (m_forwardPending) ForwardRecords();
  if (!m_devOpen) return;
  // The job restores its devices' protection before it ends.
  WaitForWorker();
  m_busy = 0;
  CloseDevice();
}

intptr_t CPelirowDlg::OnFwProgress(uintptr_t code, intptr_t value) {
  if (m_view == nullptr || m_quitting) return 0;
  UpdateData(true);
  std::optional<std::string> historyWarning;
  if (code == fwjob::PROG_DEVICE_RESULT) {
    m_deviceResults.push_back(fwjob::FwDeviceResult::FromValue(static_cast<int32_t>(value)));
    return 0;
  }
  const fwjob::FwProgressView view =
      fwjob::fwjob_ProgressView(static_cast<uint16_t>(code), static_cast<int32_t>(value));
  if (view.status) m_strStatus = *view.status;
  if (view.verdict) {
    m_strStatus = fwjob::fwjob_JobStatus(m_strStatus, m_deviceResults);
    // Kept before the verdict is shown: a verdict nobody can trace later is worth less.
    historyWarning = KeepRecords();
    m_deviceResults.clear();
  }
  if (view.position) m_view->SetProgressPos(*view.position);
  if (view.rangeMax) m_view->SetProgressRange(0, *view.rangeMax);
  if (view.bytes) m_strBytes = *view.bytes;
  if (view.elapsed) m_strTime = *view.elapsed;
  if (view.verdict) {
    m_strVerdict = *view.verdict;
    SetVerdictFont();
  }
  // Without a device connection the buttons stay off: a job's end must not offer a start that
  // can only be refused.
  if (view.enableButtons && m_devOpen) EnableJobButtons(true);
  if (view.clearBusy) m_busy = 0;
  UpdateData(false);
  if (historyWarning) ShowWarning(*historyWarning);
  return 0;
}

std::optional<Rgb> CPelirowDlg::OnCtlColor(int control_id, std::string_view text) const {
  if (control_id != IDC_VERDICT) return std::nullopt;
  if (text.size() == 4) return m_brushPass;
  if (text.size() == 2) return m_brushFail;
  return std::nullopt;
}

bool CPelirowDlg::OnCommand(int control_id) {
  switch (control_id) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    case IDC_DOWNLOAD:
      OnBnClickedDownload();
      return true;
    case IDC_UPLOAD:
      OnBnClickedUpload();
      return true;
    case IDC_BROWSE:
      OnBnClickedBrowse();
      return true;
    default:
      return false;
  }
}

bool CPelirowDlg::OnWindowMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg != fwjob::WM_FW_PROGRESS) return false;
  OnFwProgress(wparam, lparam);
  return true;
}
