#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/boot_flags.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/eeprom_pieces.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr uint8_t kNoSignature = 0x00;

// The image the job may write: a layout that names a memory, and a size between the boot
// header and the layout's largest image. Anything else is refused before the device is touched.
const EepromLayout* CheckedLayout() {
  const EepromLayout* layout = FindEepromLayout(g_fwJobState.layout);
  const int32_t size = g_fwJobState.imageSize;
  if (layout == nullptr || size < static_cast<int32_t>(BootHeader::kSize) ||
      static_cast<uint32_t>(size) > layout->largestImage) {
    return nullptr;
  }
  return layout;
}

enum class HeaderResult { kWritten, kAccessFailed, kNotStored };

// The header goes in last and is read back, since a write-protected part acknowledges writes
// and stores nothing. A read-back that fails leaves the acknowledged write standing: the device
// may have stored it and gone right after.
HeaderResult WriteHeader(uint16_t pageOffset) {
  const BootHeader header{BootHeader::kSignature, static_cast<uint8_t>(pageOffset >> 8),
                          Fw_EepromFlagByte(g_fwJobState.layout, g_fwJobState.deviceSetting), 0};
  const std::array<uint8_t, BootHeader::kSize> bytes = header.Bytes();
  if (!FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 0, bytes.size(), bytes.data()))
    return HeaderResult::kAccessFailed;
  std::array<uint8_t, BootHeader::kSize> back{};
  if (FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, back.size(), back.data()) &&
      back != bytes) {
    return HeaderResult::kNotStored;
  }
  return HeaderResult::kWritten;
}

// Writes image at offset with its progress and reads it back; false after PROG_ACCESS_FAIL.
bool WriteAndValidate(uint16_t offset, std::span<const uint8_t> image, int32_t validatePage,
                      uint32_t* differing) {
  const auto size = static_cast<int32_t>(image.size());
  if (!FwEeprom_WritePieces(offset, image, PROG_DOWNLOAD_POS)) return false;
  fwjob_PostProgress(PROG_DOWNLOAD_POS, size);
  fwjob_PostProgress(PROG_VALIDATE_PHASE, validatePage);
  fwjob_PostProgress(PROG_VALIDATE_POS, 0);
  if (!FwEeprom_ComparePieces(offset, image, PROG_VALIDATE_POS, differing)) return false;
  fwjob_PostProgress(PROG_VALIDATE_POS, size);
  return true;
}

// Writes the header and posts the verdict; false when the device could not be reached.
bool SwitchTo(uint16_t pageOffset) {
  switch (WriteHeader(pageOffset)) {
    case HeaderResult::kAccessFailed:
      return false;
    case HeaderResult::kNotStored:
      fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
      return true;
    case HeaderResult::kWritten:
      fwjob_PostProgress(PROG_DOWNLOAD_OK, 0);
      fwjob_PostProgress(PROG_ELAPSED, fwjob_ElapsedMs());
      return true;
  }
  return false;
}

void AccessFailed() {
  fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
}

}  // namespace

void BootDownloadEepromWorker() {
  FwWorkerRun run;
  const EepromLayout* layout = CheckedLayout();
  if (layout == nullptr) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  // The file's checksum lands where the header goes. Its first byte is kept clear of the
  // signature, so that a run cut short never leaves a header that looks valid over a
  // half-written image; the header, written last, replaces all four bytes.
  std::vector<uint8_t> image(g_fwJobState.LoadedImage().begin(), g_fwJobState.LoadedImage().end());
  image[0] = kNoSignature;
  const auto size = static_cast<int32_t>(image.size());

  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(layout->capacity));
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  const std::vector<uint8_t> erased(layout->capacity, kErased);
  if (!FwEeprom_WritePieces(0, erased, PROG_DOWNLOAD_POS)) return AccessFailed();

  fwjob_PostProgress(PROG_DOWNLOAD_POS, size);
  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, 0);
  fwjob_PostProgress(PROG_RANGE, size);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  uint32_t differing = 0;
  if (!WriteAndValidate(0, image, 0, &differing)) return AccessFailed();

  if (differing != 0) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  if (!SwitchTo(0)) AccessFailed();
}

void PageDownloadEepromWorker() {
  FwWorkerRun run;
  const EepromLayout* layout = CheckedLayout();
  if (layout == nullptr) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  // The device's own copy: its current header replaces the file checksum.
  std::vector<uint8_t> image(g_fwJobState.LoadedImage().begin(), g_fwJobState.LoadedImage().end());
  if (!FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, BootHeader::kSize, image.data()))
    return AccessFailed();
  uint16_t target = 0;
  int32_t page = 0;
  if (!layout->TwoPages()) {
    image[0] = kNoSignature;  // no valid header while the only page is rewritten
  } else if (image[1] == BootHeader::kPage0Selector) {
    target = layout->page1Offset;
    page = 1;
  }
  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, page);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);

  // Page_0 of a two-page layout starts with the live header, which keeps the active Page_1
  // selected until the new page has been validated: it is left as it is, not written back
  // from a read that may have come back wrong.
  const size_t skipped = layout->TwoPages() && target == 0 ? BootHeader::kSize : 0;
  uint32_t differing = 0;
  if (!WriteAndValidate(static_cast<uint16_t>(target + skipped), std::span(image).subspan(skipped),
                        target != 0 ? 1 : 0, &differing))
    return AccessFailed();
  if (differing != 0) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  if (!SwitchTo(target)) AccessFailed();
}
