#include "fwjob/job_start.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/crc32.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_layout.h"
#include "fwjob/job_run.h"
#include "fwjob/job_state.h"
#include "fwjob/job_targets.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/workers.h"
#include "platform/file_io.h"

namespace fwjob {

namespace {

constexpr std::string_view kDownloadCaption = "Firmware Download";
constexpr std::string_view kUploadCaption = "Firmware Upload";
constexpr uint32_t kAsk = port::kMbOkCancel | port::kMbIconExclamation;

constexpr uint32_t kUploadActivePage = 0xFFFF;
constexpr uint64_t kEepromUploadEnd = 0x7FFF;
constexpr uint64_t kEepromAddressSpace = 0x10000;
constexpr uint64_t kRawFlashUploadBytes = 0x10000;
constexpr uint64_t kTwoImageUploadPiece = 0x10000;
constexpr std::string_view kUploadOverrun = "Upload Range Runs Past the End of the SPI Flash!";
constexpr size_t kPageImageMaxBytes = 65536;
constexpr long kTwoImageBodyOffset = 4;  // file bytes 0..3 are the checksum
constexpr uint32_t kTwoImageHeaderBytes = 16;

int Show(port::Window* window, std::string_view text, std::string_view caption,
         uint32_t type = port::kMbOk) {
  // Without a window nobody can answer; a question then counts as Cancel.
  return window != nullptr ? window->MessageBox(text, caption, type) : port::kIdCancel;
}

std::nullptr_t Refuse(port::Window* window, std::string_view text, std::string_view caption) {
  Show(window, text, caption);
  return nullptr;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Only a regular file is opened: a FIFO or a device could block or never end.
File OpenForReading(const char* path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return nullptr;
  return File(std::fopen(path, "rb"));
}

// Bytes read from offset into dest, at most max; -1 when the file cannot be opened.
long ReadFileInto(const char* path, long offset, uint8_t* dest, size_t max) {
  File file = OpenForReading(path);
  if (!file) return -1;
  if (std::fseek(file.get(), offset, SEEK_SET) != 0) return 0;
  return static_cast<long>(std::fread(dest, 1, max, file.get()));
}

// Layouts 9 and above have no limit beyond the image buffer.
uint32_t LargestBootImage(uint8_t layout) {
  const EepromLayout* found = FindEepromLayout(layout);
  return found != nullptr ? found->largestImage : kFwjobImageMaxBytes;
}

void PutLe24(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
}

std::shared_ptr<port::Thread> Launch(port::Window* window, FwJobPlan plan, std::string_view failure,
                                     std::string_view caption) {
  std::shared_ptr<port::Thread> thread = fwjob_LaunchJob(std::move(plan));
  if (thread == nullptr) return Refuse(window, failure, caption);
  return thread;
}

// Whether the device's transport carries what the worker sends: the EEPROM workers' I2C
// transfers, the others' SPI flash commands. A worker without them would only spin on
// refused requests until its time-outs.
bool Carries(int index, FwWorker which) {
  using devlib::DeviceOperation;
  switch (which) {
    case FwWorker::BootDownloadEeprom:
    case FwWorker::PageDownloadEeprom:
      return devlib::DeviceOffers(index, DeviceOperation::kI2cRead) &&
             devlib::DeviceOffers(index, DeviceOperation::kI2cWrite);
    case FwWorker::BootUploadEeprom:
      return devlib::DeviceOffers(index, DeviceOperation::kI2cRead);
    default:
      return devlib::DeviceOffers(index, DeviceOperation::kSpi);
  }
}

// A device whose chip generation initialisation could not read, or whose transport does not
// carry the job, gets no worker: its forms would be a guess, its requests refused.
std::optional<FwWorker> Served(int index, FwWorker which) {
  if (!fwjob_GenerationKnown(index) || !Carries(index, which)) return std::nullopt;
  return which;
}

// A device of unknown generation reads no register: its boot source is not asked for either.
FwBootSource BootSourceOf(int index) {
  return fwjob_GenerationKnown(index) ? fwjob_ReadBootSource(index) : FwBootSource::kUnknown;
}

// Every device of a job runs the same worker.
FwJobPlan SameWorker(std::span<const int> devices, FwWorker which) {
  FwJobPlan plan;
  for (const int index : devices)
    plan.targets.push_back({index, Served(index, which)});
  return plan;
}

// A boot download on each device by the memory it boots from; a device whose boot source could
// not be read gets no worker. Nullopt after a refusal: the devices boot from different memories.
std::optional<FwJobPlan> ByBootSource(port::Window* window, std::span<const int> devices,
                                      FwWorker flash, FwWorker eeprom) {
  std::vector<FwBootSource> sources;
  for (const int index : devices)
    sources.push_back(BootSourceOf(index));
  if (std::optional<std::string> conflict = fwjob_BootSourceConflict(devices, sources)) {
    Refuse(window, *conflict, kDownloadCaption);
    return std::nullopt;
  }
  FwJobPlan plan;
  for (size_t i = 0; i < devices.size(); ++i) {
    FwJobTarget& target = plan.targets.emplace_back(FwJobTarget{devices[i], std::nullopt});
    if (sources[i] != FwBootSource::kUnknown)
      target.worker = Served(devices[i], sources[i] == FwBootSource::kFlash ? flash : eeprom);
  }
  return plan;
}

// The refusal for the first device whose flash cannot hold [address, address + length): a range
// past the end would wrap onto the flash's start, where the boot header lives. A flash that
// cannot be identified is left to the worker, which fails on it as an access failure.
std::optional<std::string> FlashOverrun(std::span<const int> devices, uint64_t address,
                                        uint64_t length, std::string_view text) {
  for (const int device : devices) {
    devlib::SFlashInfo info;
    if (!devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(device, &info)) continue;
    if (!devlib::RangeFits(address, length, info.capacity)) {
      return std::string(text) + " (device " + std::to_string(device) + ": " +
             std::to_string(info.capacity) + " bytes)";
    }
  }
  return std::nullopt;
}

// A message about a file that cannot be read, with the system's reason after it.
std::string WithReason(std::string_view text, const char* path) {
  const std::string reason = port::InputFileProblem(path);
  return reason.empty() ? std::string(text) : std::string(text) + " (" + reason + ")";
}

bool OpenFailed(port::Window* window, const char* path) {
  Refuse(window, WithReason("File Doesn't Exist or Open File Error!", path), kDownloadCaption);
  return false;
}

// Loads the two-image body; false after a refusal has been shown.
bool LoadTwoImage(FwJobRequest& request, FwJobState& s) {
  std::copy(request.headerBlock.begin(), request.headerBlock.end(), s.twoImageHeader.begin());
  s.eraseWholeChip = request.eraseWholeChip;
  const char* path0 = request.file[0].path.data();
  long count0 = 0;
  long count1 = 0;
  if (request.file[0].size > 0) {
    std::array<uint8_t, 16> head{};
    const long got = ReadFileInto(path0, kTwoImageBodyOffset, head.data(), head.size());
    if (got < 0) return OpenFailed(request.hWnd, path0);
    if (got >= 2 && (head[0] | head[1] << 8) == kMakerVid) s.singleImage = 1;
    count0 = ReadFileInto(path0, kTwoImageBodyOffset, s.image.data(), s.image.size());
    if (count0 < 0) return OpenFailed(request.hWnd, path0);
  }
  if (!s.singleImage) {
    if (request.file[1].size > 0) {
      count1 = ReadFileInto(request.file[1].path.data(), kTwoImageBodyOffset,
                            s.image.data() + count0, s.image.size() - static_cast<size_t>(count0));
      if (count1 < 0) return OpenFailed(request.hWnd, request.file[1].path.data());
    }
    PutLe24(&s.twoImageHeader[5], static_cast<uint32_t>(count0));
    if (count1 != 0) PutLe24(&s.twoImageHeader[13], static_cast<uint32_t>(count1));
  }
  s.imageSize = static_cast<int32_t>(count0 + count1);
  return true;
}

}  // namespace

uint32_t fwjob_GetFileSize(const char* path) {
  if (path == nullptr) return 0;
  File file = OpenForReading(path);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file.get());
  if (size < 0) return 0;
  // Sizes are 32-bit; a larger file must still fail every limit, not wrap to a small size.
  return static_cast<uint64_t>(size) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

std::shared_ptr<port::Thread> fwjob_StartDownload(FwJobRequest& request) {
  FwJobState& s = g_fwJobState;
  port::Window* const window = request.hWnd;
  if (!s.g_device) return Refuse(window, "No USB Device Found!", kDownloadCaption);
  const std::shared_ptr<port::Thread> running = s.worker.Get();
  if (running != nullptr && running->StillActive()) {
    return Refuse(window, "Another Thread is Running, Please Wait and Try Again Later!",
                  kDownloadCaption);
  }
  if (!fwjob_PathTerminated(request.file[0].path) || !fwjob_PathTerminated(request.file[1].path)) {
    return Refuse(window, "File Path Too Long!", kDownloadCaption);
  }
  std::string refusal;
  const std::optional<std::vector<int>> devices = fwjob_JobDevices(request.target, &refusal);
  if (!devices) return Refuse(window, refusal, kDownloadCaption);
  // Only now: a refused request must not redirect or disturb a job that still runs.
  s.notifyWnd.store(window);
  s.singleImage = 0;
  s.image.fill(0);

  for (FwJobFile& file : request.file)
    file.size = fwjob_GetFileSize(file.path.data());
  const char* path0 = request.file[0].path.data();
  if (request.file[0].size == 0) {
    const std::string text = port::InputFileProblem(path0).empty()
                                 ? "File 0 open Error! (0 bytes)"
                                 : WithReason("File 0 open Error!", path0);
    if (Show(window, text, kDownloadCaption, kAsk) != port::kIdOk) return nullptr;
  } else if (!fwjob_CheckFile(path0)) {
    if (Show(window, "File 0 CRC Checksum Error! Continue?", kDownloadCaption, kAsk) !=
        port::kIdOk) {
      return nullptr;
    }
  }
  if (request.file[1].size > 0 && !fwjob_CheckFile(request.file[1].path.data())) {
    if (Show(window, "File 1 CRC Checksum Error! Continue?", kDownloadCaption, kAsk) !=
        port::kIdOk) {
      return nullptr;
    }
  }
  if (uint64_t{request.file[0].size} + request.file[1].size > kFwjobImageMaxBytes) {
    return Refuse(window, "File 0 + File 1 max size > 64K!", kDownloadCaption);
  }
  const long read = ReadFileInto(path0, 0, s.image.data(), s.image.size());
  if (read < 0)
    return Refuse(window, WithReason("File Doesn't Exist or Open File Error!", path0),
                  kDownloadCaption);
  s.imageSize = static_cast<int32_t>(read);
  if (read == 0) return Refuse(window, "Read File Failure!", kDownloadCaption);

  const auto imageSize = static_cast<uint32_t>(s.imageSize);
  std::optional<FwJobPlan> plan;
  switch (request.kind) {
    case FW_JOB_BOOT:
      s.deviceSetting = request.deviceSetting;
      s.layout = request.layout;
      if (imageSize > LargestBootImage(s.layout)) {
        return Refuse(window, "Error, The File Size is Over Firmware Maximum Limit!",
                      kDownloadCaption);
      }
      if (!fwjob_CheckImage(s.image.data(), imageSize)) {
        return Refuse(window, "File CRC Checksum Error!", kDownloadCaption);
      }
      plan =
          ByBootSource(window, *devices, FwWorker::BootDownloadFlash, FwWorker::BootDownloadEeprom);
      if (!plan) return nullptr;
      break;
    case FW_JOB_FLASH_SLOT:
      s.flashSlot = request.flashSlot;
      s.flashConfig = request.flashConfig;
      s.flashConfig2 = request.flashConfig2;
      s.flashSmallSlots = (request.flashConfig & 0x08) != 0 ? 1 : 0;
      if (imageSize > FlashSlotBytes(s.flashSmallSlots != 0)) {
        return Refuse(window, "Error, The File Size is Over Firmware Maximum Limit!",
                      kDownloadCaption);
      }
      if (!fwjob_CheckImage(s.image.data(), imageSize)) {
        return Refuse(window, "File CRC Checksum Error!", kDownloadCaption);
      }
      {
        const uint32_t slotBytes = FlashSlotBytes(s.flashSmallSlots != 0);
        if (const auto overrun =
                FlashOverrun(*devices, uint64_t{s.flashSlot} * slotBytes, slotBytes,
                             "Flash Slot Runs Past the End of the SPI Flash!")) {
          return Refuse(window, *overrun, kDownloadCaption);
        }
      }
      plan = SameWorker(*devices, FwWorker::FlashSlotDownload);
      break;
    case FW_JOB_TWO_IMAGE:
      if (std::optional<std::string> conflict = fwjob_DeviceBlockConflict(*devices))
        return Refuse(window, *conflict, kDownloadCaption);
      if (!LoadTwoImage(request, s)) return nullptr;
      // The combined image adds its header and, on generations 5 and 6, a device block to the
      // bodies: one that cannot fit the buffer could never be written.
      if (!s.singleImage &&
          uint64_t{static_cast<uint32_t>(s.imageSize)} + kTwoImageHeaderBytes +
                  static_cast<uint32_t>(devlib::ovVidHidCls_GetDeviceBlockSize(devices->front())) >
              kFwjobImageMaxBytes) {
        return Refuse(window, "File 0 + File 1 max size > 64K!", kDownloadCaption);
      }
      {
        const uint64_t total =
            s.singleImage ? uint64_t{static_cast<uint32_t>(s.imageSize)}
                          : uint64_t{static_cast<uint32_t>(s.imageSize)} + kTwoImageHeaderBytes +
                                static_cast<uint32_t>(
                                    devlib::ovVidHidCls_GetDeviceBlockSize(devices->front()));
        if (const auto overrun = FlashOverrun(*devices, 0, total,
                                              "The Combined Image is Larger than the SPI Flash!")) {
          return Refuse(window, *overrun, kDownloadCaption);
        }
      }
      plan = SameWorker(*devices, FwWorker::TwoImageDownload);
      break;
    default:
      return Refuse(window, "Create Download Thread Failure!", kDownloadCaption);
  }
  plan->liftWriteProtect = true;
  return Launch(window, std::move(*plan), "Create Download Thread Failure!", kDownloadCaption);
}

std::shared_ptr<port::Thread> fwjob_StartUpload(const FwUploadRequest& request) {
  FwJobState& s = g_fwJobState;
  port::Window* const window = request.hWnd;
  if (!s.g_device) return Refuse(window, "No USB Device Found!", kUploadCaption);
  if (s.worker) {
    return Refuse(window, "Another Thread is Running, Please Wait and Try Again Later!",
                  kUploadCaption);
  }
  if (!fwjob_PathTerminated(request.path)) {
    return Refuse(window, "File Path Too Long!", kUploadCaption);
  }
  // One file holds one device's memory.
  const int count = devlib::ovVidHidCls_GetDevCount();
  if (request.target == FW_ALL_DEVICES && count > 1) {
    return Refuse(window, "Several USB Devices Found, Choose One to Upload From!", kUploadCaption);
  }
  std::string refusal;
  const std::optional<std::vector<int>> devices =
      fwjob_JobDevices(request.target == FW_ALL_DEVICES ? 0 : request.target, &refusal);
  if (!devices) return Refuse(window, refusal, kUploadCaption);
  const int device = devices->front();
  s.notifyWnd.store(window);
  s.uploadSize = request.size;
  s.uploadAddress = request.address;
  s.uploadPath = request.path;
  s.uploadFlag = request.uploadFlag;
  // The worker reads into a buffer of fixed size; whatever does not fit is refused here. (A kind
  // without an upload has no limit and is refused below.)
  const uint32_t largest = fwjob_UploadMaxBytes(request.kind);
  if (largest != 0 && s.uploadSize > largest) {
    return Refuse(window, "Wrong Firmware Upload Size or Address!", kUploadCaption);
  }

  FwJobTarget target{device, std::nullopt};
  switch (request.kind) {
    case FW_JOB_BOOT: {
      const FwBootSource source = BootSourceOf(device);
      if (source == FwBootSource::kUnknown) break;  // the job ends as an access failure
      if (source == FwBootSource::kFlash) {
        // The active page starts at 0x5000 at the least; a raw upload reads the first 64 KiB.
        const bool raw = s.uploadFlag != 0;
        const uint64_t from =
            raw ? 0
                : kFlashImagePage0Addr +
                      (s.uploadAddress == kUploadActivePage ? 0 : uint64_t{s.uploadAddress});
        if (const auto overrun = FlashOverrun(
                *devices, from, raw ? kRawFlashUploadBytes : s.uploadSize, kUploadOverrun)) {
          return Refuse(window, *overrun, kUploadCaption);
        }
        target.worker = raw ? FwWorker::BootUploadFlashRaw : FwWorker::BootUploadFlash;
        break;
      }
      // Summed in 64 bits: a size near 4 GiB must not wrap round into the range. From the
      // active page, the EEPROM's two address bytes reach 64 KiB.
      if (s.uploadAddress != kUploadActivePage
              ? uint64_t{s.uploadAddress} + s.uploadSize > kEepromUploadEnd
              : s.uploadSize > kEepromAddressSpace) {
        return Refuse(window, "Wrong Firmware Upload Size or Address!", kUploadCaption);
      }
      target.worker = FwWorker::BootUploadEeprom;
      break;
    }
    case FW_JOB_FLASH_SLOT:
      if (const auto overrun =
              FlashOverrun(*devices, s.uploadAddress, s.uploadSize, kUploadOverrun)) {
        return Refuse(window, *overrun, kUploadCaption);
      }
      target.worker =
          Served(device, s.uploadFlag ? FwWorker::FlashSlotUploadRaw : FwWorker::FlashSlotUpload);
      break;
    case FW_JOB_TWO_IMAGE: {
      // Above 64 KiB the worker reads from address 0, at least 128 KiB, whatever the address.
      const bool whole = s.uploadSize > kTwoImageUploadPiece;
      if (const auto overrun = FlashOverrun(
              *devices, whole ? 0 : s.uploadAddress,
              whole ? std::max<uint64_t>(s.uploadSize, 2 * kTwoImageUploadPiece) : s.uploadSize,
              kUploadOverrun)) {
        return Refuse(window, *overrun, kUploadCaption);
      }
      target.worker = Served(device, FwWorker::TwoImageUpload);
      break;
    }
    default:
      return Refuse(window, "Create Upload Thread Failure!", kUploadCaption);
  }
  return Launch(window, FwJobPlan{{target}, false}, "Create Upload Thread Failure!",
                kUploadCaption);
}

std::shared_ptr<port::Thread> fwjob_StartPageDownload(const FwJobRequest& request) {
  FwJobState& s = g_fwJobState;
  port::Window* const window = request.hWnd;
  if (!s.g_device) return Refuse(window, "No USB Device Found!", kDownloadCaption);
  if (s.worker) {
    return Refuse(window, "Another Thread is Running, Please Wait and Try Again Later!",
                  kDownloadCaption);
  }
  if (!fwjob_PathTerminated(request.file[0].path)) {
    return Refuse(window, "File Path Too Long!", kDownloadCaption);
  }
  std::string refusal;
  const std::optional<std::vector<int>> devices = fwjob_JobDevices(request.target, &refusal);
  if (!devices) return Refuse(window, refusal, kDownloadCaption);
  s.notifyWnd.store(window);
  s.deviceSetting = request.deviceSetting;
  s.layout = request.layout;
  s.downloadPath.fill('\0');
  std::copy_n(request.file[0].path.begin(), request.file[0].path.size(), s.downloadPath.begin());

  const long read = ReadFileInto(s.downloadPath.data(), 0, s.image.data(), kPageImageMaxBytes);
  if (read < 0) {
    return Refuse(window,
                  WithReason("File Doesn't Exist or Open File Error!", s.downloadPath.data()),
                  kDownloadCaption);
  }
  s.imageSize = static_cast<int32_t>(read);
  if (read == 0) return Refuse(window, "Read File Failure!", kDownloadCaption);
  const auto imageSize = static_cast<uint32_t>(s.imageSize);
  if (imageSize > LargestBootImage(s.layout)) {
    return Refuse(window, "Error, The File Size is Over Firmware Maximum Limit!", kDownloadCaption);
  }
  if (!fwjob_CheckImage(s.image.data(), imageSize)) {
    return Refuse(window, "File CRC Checksum Error!", kDownloadCaption);
  }
  std::optional<FwJobPlan> plan =
      ByBootSource(window, *devices, FwWorker::PageDownloadFlash, FwWorker::PageDownloadEeprom);
  if (!plan) return nullptr;
  fwjob_PostProgress(PROG_RANGE, s.imageSize);
  plan->liftWriteProtect = true;
  return Launch(window, std::move(*plan), "Create Download Thread Failure!", kDownloadCaption);
}

}  // namespace fwjob
