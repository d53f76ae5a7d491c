/*
 * Builds download and upload jobs from a seed, runs each through the program against emulated
 * bridges, and judges the memories the run leaves behind. The two Make functions fill a work
 * folder with firmware files and one state folder per device, and put into a CampaignJob both the
 * command line and what each memory must hold afterwards. RunCampaignJob needs that same folder:
 * it starts the program, parses its per-device verdicts, then loads every state folder into a new
 * chip and compares. An injected fault may make a job fail; what counts against the program is a
 * PASS over wrong contents, flash left unprotected, or a failed page download that leaves no valid
 * page.
 */
#include "e2e/fault_campaign.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <sstream>

#include "emu/chip.h"
#include "fwjob/boot_memory.h"
#include "fwjob/crc32.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_layout.h"
#include "support/bytes.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;

// The state files are written with exactly these sizes, because the emulator refuses a memory file
// whose size does not fit the part.
constexpr size_t kEepromBytes = 32 * 1024;  // the emulator's default parts
constexpr size_t kFlashBytes = 512 * 1024;
// No job passes --setting, so this has to equal the program's default: the expected flag bytes are
// computed from it.
constexpr uint8_t kSetting = 1;
constexpr uint8_t kSignature = 0x26;
// The page jobs draw from these alone: on a single-page layout the download rewrites the only page
// in place, and there would be no old image to find after a failure.
constexpr uint8_t kTwoPageLayouts[] = {0, 2, 4, 6, 7};

// A random number below 5 is cast to this type, so a new kind needs that bound raised, and a
// changed order changes the job a given seed makes.
enum class Kind { kBoot, kPage, kSlot, kTwoImage, kUpload };

// All of a job's choices come from one engine, so the order of the calls is part of what a seed
// means: a draw added or moved changes everything drawn after it. The standard fixes the engine's
// output but not the distributions' algorithms, so another standard library may turn the same seed
// into another job.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  // The distribution includes its upper bound, so Below(5) gives 0 to 4. n must be at least 1, as
  // n - 1 would wrap for 0.
  uint64_t Below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(engine_); }
  // Both ends are included: Between(1, 4) is 1 + Below(4), so 1 to 4.
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
  double Fraction(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(engine_);
  }
  Bytes Fill(size_t size) {
    Bytes bytes(size);
    for (uint8_t& b : bytes)
      b = static_cast<uint8_t>(engine_());
    return bytes;
  }

 private:
  std::mt19937_64 engine_;
};

// Gives random bytes the checksum a firmware file carries: the first four bytes hold the CRC-32 of
// all the rest, low byte first, so a CRC of 0x11223344 is stored as 44 33 22 11. The size must be
// at least 4, or the length of the rest wraps.
Bytes Firmware(Random& random, size_t size) {
  Bytes image = random.Fill(size);
  const uint32_t crc = fwjob::fwjob_Crc32(0, image.data() + 4, image.size() - 4);
  for (int i = 0; i < 4; ++i)
    image[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return image;
}

// The caller keeps from + count within the bytes; nothing is clipped here.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return {bytes.begin() + static_cast<ptrdiff_t>(from),
          bytes.begin() + static_cast<ptrdiff_t>(from + count)};
}

// One device's fault, chosen from the seed: none, random transfer failures, wrong or short
// reads, or leaving after some transfers.
std::string Fault(Random& random, uint64_t seed) {
  // Two of the seven cases give no fault, so that about two devices in seven run undisturbed.
  switch (random.Below(7)) {
    case 0:
    case 1:
      return "";
    case 2: {
      std::ostringstream p;
      p << random.Fraction(0.001, 0.1);
      // The emulator gets a seed of its own, so that the random failures can be repeated along
      // with the job.
      return ",flaky=" + p.str() + ",seed=" + std::to_string(seed);
    }
    case 3:
      return ",corrupt-reads";
    case 4:
      return ",short-reads";
    case 5:
      return ",unplug-after=" + std::to_string(random.Between(1, 600));
    default:
      return ",power-cut-after=" + std::to_string(random.Between(1, 600));
  }
}

// Matches both unplug-after and power-cut-after. A device that goes away mid-job cannot have its
// protection set again, so none is demanded of it.
bool Leaves(const std::string& fault) {
  return fault.find("-after=") != std::string::npos;
}

MemoryRange Range(bool flash, uint32_t address, Bytes bytes) {
  return {flash, address, std::move(bytes)};
}

// The image a boot download leaves behind its header, for the memory's layout.
Bytes Body(const Bytes& image) {
  // The first four bytes, the file's checksum, are left out because in EEPROM the boot header
  // takes their place; the ranges built from this therefore start 4 bytes into the image.
  return Slice(image, 4, image.size() - 4);
}

// Flash holds a copy of one part of the image in a block of its own. An image that ends inside
// that part leaves the rest of the block zero, and one that ends before it gives a block of zeros.
Bytes ConfigBlock(const Bytes& image) {
  Bytes block(fwjob::kFlashConfigBlockBytes, 0);
  if (image.size() > fwjob::kFlashConfigBlockImageOffset) {
    const size_t n =
        std::min<size_t>(block.size(), image.size() - fwjob::kFlashConfigBlockImageOffset);
    std::copy_n(image.begin() + fwjob::kFlashConfigBlockImageOffset, n, block.begin());
  }
  return block;
}

// A header and the page it selects, as a page download finds and leaves them.
std::vector<MemoryRange> ValidPage(bool flash, uint8_t layout, unsigned page, const Bytes& image) {
  const fwjob::EepromLayout& l = fwjob::kEepromLayouts[layout];
  if (flash) {
    const uint32_t at = fwjob::FlashImageAddr(l, page);
    // Only the signature and the page selector are listed. Header bytes 2 and 3 keep the random
    // fill when the old page is set up, and are not compared afterwards.
    return {Range(true, 0, {kSignature, fwjob::FlashPageSelector(l, page)}),
            Range(true, at + 4, Body(image)),
            Range(true, fwjob::kFlashConfigBlockAddr[page], ConfigBlock(image))};
  }
  // Page 0 lies at the start with selector 0, page 1 at the layout's offset. In layout 0 that is
  // 0x800 with selector 0x08, so page 1 means a header of 26 08 and a body from 0x804.
  const uint32_t at = page == 1 ? l.page1Offset : 0;
  return {Range(false, 0, {kSignature, page == 1 ? l.page1Selector : uint8_t{0}}),
          Range(false, at + 4, Body(image))};
}

// The two-image header the command line's default template gives, and the combined image.
Bytes CombinedImage(const Bytes& file0, const Bytes& file1) {
  const Bytes body0 = Body(file0);
  // An absent second file has to be caught here, since Body would compute 0 - 4 as its length.
  const Bytes body1 = file1.empty() ? Bytes{} : Body(file1);
  Bytes image(16, 0);
  image[0] = 0x09;  // the maker's VID, low byte first
  image[1] = 0x12;
  // Stores 24 bits, low byte first.
  const auto put24 = [&image](size_t at, size_t value) {
    for (size_t i = 0; i < 3; ++i)
      image[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // Each entry is an offset and a length, and the first body starts right behind the 16 header
  // bytes. With a file0 of 100 bytes the body has 96, so bytes 5 to 7 are 60 00 00 and the second
  // body's offset is 16 + 96 = 112, or 70 00 00.
  put24(2, 16);
  put24(5, body0.size());
  // With a single file the second entry stays zero.
  if (!body1.empty()) {
    put24(10, 16 + body0.size());
    put24(13, body1.size());
  }
  image.insert(image.end(), body0.begin(), body0.end());
  image.insert(image.end(), body1.begin(), body1.end());
  return image;
}

// A device of a page download: its state folder gets a valid old image on the active page.
DeviceExpectation PageDevice(const fs::path& state, bool flash, uint8_t layout, unsigned active,
                             const Bytes& old, const Bytes& image) {
  // The memory files must already exist with their random fill: the old page is laid over it, and
  // the rest stays random.
  const fs::path file = state / (flash ? "flash.bin" : "eeprom.bin");
  Bytes memory = testing_support::ReadFileBytes(file);
  for (const MemoryRange& range : ValidPage(flash, layout, active, old))
    std::copy(range.bytes.begin(), range.bytes.end(), memory.begin() + range.address);
  testing_support::WriteFileBytes(file, memory);
  DeviceExpectation device;
  // The download must go to the page that is not active, so active has to be 0 or 1.
  device.onPass = ValidPage(flash, layout, 1 - active, image);
  // After a failure either page will do: the old one if the job stopped before the header
  // switched, the new one if it stopped after.
  device.validPages = {ValidPage(flash, layout, active, old), device.onPass};
  // In flash a failed job may leave neither page valid for a while; such an outcome is reported as
  // being in the window and not as a fault. EEPROM gets no such allowance.
  device.windows = flash;
  return device;
}

// Making and checking a job both find a device's folder through this name alone.
fs::path StateOf(const fs::path& work, size_t device) {
  return work / ("device" + std::to_string(device));
}

// A missing file reads as empty, so a PASS that wrote no file fails the comparison instead of
// stopping the campaign.
Bytes ReadBytes(const fs::path& file) {
  return fs::exists(file) ? testing_support::ReadFileBytes(file) : Bytes{};
}

// What the next power-up finds: a fresh emulated chip loads the device's state folder, so the
// check reads the memories independently of anything the job read back.
struct SavedDevice {
  Bytes eeprom;
  Bytes flash;
  bool flashProtected = false;
  std::string error;  // the folder could not be loaded
};

// Call this only once the program has ended, as a state folder serves one program at a time.
SavedDevice PowerUp(const fs::path& state) {
  emu::DeviceConfig config;  // the emulator's default parts, as every campaign device has
  config.state_dir = state.string();
  SavedDevice saved;
  const auto chip = emu::Chip::Create(config, nullptr, &saved.error);
  // The memories stay empty here and error says why.
  if (chip == nullptr) return saved;
  const auto eeprom = chip->eeprom().memory();
  const auto flash = chip->flash().memory();
  saved.eeprom.assign(eeprom.begin(), eeprom.end());
  saved.flash.assign(flash.begin(), flash.end());
  // Any block-protect bit still set counts as protected.
  saved.flashProtected = (chip->flash().StoredStatus() & emu::kFlashStatusBp) != 0;
  return saved;
}

// The size is tested first, so a memory too short for the range gives false and is not read past
// its end.
bool Holds(const Bytes& memory, const MemoryRange& range) {
  return memory.size() >= range.address + range.bytes.size() &&
         std::equal(range.bytes.begin(), range.bytes.end(),
                    memory.begin() + static_cast<ptrdiff_t>(range.address));
}

// An empty list holds trivially. Upload devices have one, and are judged by the uploaded file
// instead.
bool HoldsAll(const Bytes& eeprom, const Bytes& flash, const std::vector<MemoryRange>& ranges) {
  return std::all_of(ranges.begin(), ranges.end(), [&](const MemoryRange& range) {
    return Holds(range.flash ? flash : eeprom, range);
  });
}

// Each device of a job has a PID of its own, so that its line names it whatever table index
// discovery gave it.
constexpr uint16_t kFirstPid = 0x0101;

// "device I VVVV:PPPP: PASS" and "... NG STATUS" lines, by the device's number in the job.
std::map<size_t, bool> DeviceVerdicts(const std::string& out) {
  std::map<size_t, bool> verdicts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("device ", 0) != 0) continue;
    // In "device 1 1209:0102: PASS" this finds the space at 8. The PID then starts at 8 + 6 = 14
    // and the colon before the verdict stands at 8 + 10 = 18; a colon any earlier means a line of
    // another form, which is skipped.
    const size_t ids = line.find(' ', 7);
    const size_t colon = line.find(": ");
    if (ids == std::string::npos || colon == std::string::npos || colon < ids + 10) continue;
    const auto pid = static_cast<uint16_t>(std::stoul(line.substr(ids + 6, 4), nullptr, 16));
    // The PID gives the device's number: 0x0102 - 0x0101 is 1. Only four characters are compared,
    // so a PASS followed by a status text, such as a failed restore of the write protection, still
    // counts as the device's PASS.
    verdicts[pid - kFirstPid] = line.compare(colon + 2, 4, "PASS") == 0;
  }
  return verdicts;
}

}  // namespace

CampaignJob MakeCampaignJob(uint64_t seed, const fs::path& work) {
  // Everything in the work folder goes, so it must belong to the campaign alone. A file left from
  // an earlier job could otherwise pass for this one's output.
  fs::remove_all(work);
  fs::create_directories(work);
  Random random(seed);
  CampaignJob job;
  job.seed = seed;

  const auto kind = static_cast<Kind>(random.Below(5));
  const char* const transports[] = {"hid", "uvc", "vendor", "bda"};
  const std::string transport = transports[random.Below(4)];
  // The flash jobs need a flash-booting bridge, the upload checks a lone EEPROM.
  bool flash = kind == Kind::kSlot || kind == Kind::kTwoImage ||
               (kind != Kind::kUpload && random.Below(2) == 1);
  // An upload fills one file, which is later compared with device 0.
  const size_t count = kind == Kind::kUpload ? 1 : random.Between(1, 4);

  std::vector<std::string> device_args;
  std::vector<std::string> faults;
  std::ostringstream summary;
  for (size_t i = 0; i < count; ++i) {
    // The multiplier gives each device of a job its own fault seed: for seed 2, devices 0 and 1
    // get 62 and 63. The string is kept because the protection check at the end depends on it.
    const std::string fault = faults.emplace_back(Fault(random, seed * 31 + i));
    const fs::path state = StateOf(work, i);
    fs::create_directories(state);
    // Random contents keep a write that never happened from looking right, as it might over zeros
    // or erased bytes.
    testing_support::WriteFileBytes(state / "eeprom.bin", random.Fill(kEepromBytes));
    testing_support::WriteFileBytes(state / "flash.bin", random.Fill(kFlashBytes));
    // The PID is passed in decimal and comes back in hex: device 0 gets pid=257 and is reported as
    // 0101.
    device_args.insert(device_args.end(),
                       {"--emulate", transport + (flash ? ",boot=flash" : "") +
                                         ",pid=" + std::to_string(kFirstPid + i) +
                                         ",timing=usb-fs" + fault + ",state=" + state.string()});
    summary << (i == 0 ? "" : " ") << transport << (flash ? "/flash" : "/eeprom") << fault;
  }
  job.args = device_args;
  job.devices.resize(count);

  switch (kind) {
    case Kind::kBoot: {
      const uint8_t layout = static_cast<uint8_t>(random.Below(fwjob::kEepromLayouts.size()));
      const fwjob::EepromLayout& l = fwjob::kEepromLayouts[layout];
      // The lower bound is above 0x154, where the download test's config block ends in the image,
      // so the block is filled from the image without padding.
      const Bytes image = Firmware(random, random.Between(0x160, l.largestImage));
      testing_support::WriteFileBytes(work / "fw.bin", image);
      job.args.insert(job.args.end(),
                      {"download", (work / "fw.bin").string(), "--layout", std::to_string(layout)});
      for (DeviceExpectation& device : job.devices) {
        if (flash) {
          // In flash the header, the image and the config block lie apart. The flag byte follows
          // from the setting alone, while the EEPROM's depends on the layout too.
          device.onPass = {
              Range(true, 0,
                    {kSignature, fwjob::kFlashPage0Selector, fwjob::Fw_FlashFlagByte(kSetting), 0}),
              Range(true, fwjob::kFlashImagePage0Addr + 4, Body(image)),
              Range(true, fwjob::kFlashConfigBlockAddr[0], ConfigBlock(image))};
        } else {
          // A boot download erases the layout's whole capacity, so what lies behind the image must
          // read 0xFF. Layout 0 has 4096 bytes and takes images up to 2048, which leaves at least
          // 2048 to check.
          Bytes erased(l.capacity - image.size(), 0xFF);
          device.onPass = {
              Range(false, 0, {kSignature, 0, fwjob::Fw_EepromFlagByte(layout, kSetting), 0}),
              Range(false, 4, Body(image)),
              Range(false, static_cast<uint32_t>(image.size()), erased)};
        }
      }
      summary << ": download layout " << int{layout} << ", " << image.size() << " bytes";
      break;
    }
    case Kind::kPage: {
      const uint8_t layout = kTwoPageLayouts[random.Below(std::size(kTwoPageLayouts))];
      const fwjob::EepromLayout& l = fwjob::kEepromLayouts[layout];
      const Bytes image = Firmware(random, random.Between(0x160, l.largestImage));
      testing_support::WriteFileBytes(work / "fw.bin", image);
      job.args.insert(job.args.end(), {"download", "--page", (work / "fw.bin").string(), "--layout",
                                       std::to_string(layout)});
      for (size_t i = 0; i < count; ++i) {
        // Each device starts with a valid old image on a page of its own choosing.
        const unsigned active = static_cast<unsigned>(random.Below(2));
        // The old image differs from device to device, while all devices of the job are given the
        // same new one.
        const Bytes old = Firmware(random, random.Between(0x160, l.largestImage));
        job.devices[i] = PageDevice(StateOf(work, i), flash, layout, active, old, image);
      }
      summary << ": page download layout " << int{layout} << ", " << image.size() << " bytes";
      break;
    }
    case Kind::kSlot: {
      // 64 KiB slots are slow to read back and rewrite; one job in eight takes them.
      const bool small = random.Below(8) != 0;
      const uint32_t slot_bytes = fwjob::FlashSlotBytes(small);
      const auto slot = static_cast<uint8_t>(random.Between(0, 5));
      const Bytes image = Firmware(random, random.Between(16, slot_bytes));
      testing_support::WriteFileBytes(work / "fw.bin", image);
      // The config byte tells the program the slot size, so it has to agree with small: the
      // expected addresses are multiples of slot_bytes.
      const uint8_t config = small ? 0x08 : 0x00;
      job.args.insert(job.args.end(), {"slot-download", (work / "fw.bin").string(), "--slot",
                                       std::to_string(slot), "--config", std::to_string(config)});
      const auto header = fwjob::FlashSlotHeader(slot, config, 0);
      Bytes content = Body(image);
      // An image may be as small as 16 bytes, a body of 12. A body that ends before the slot
      // header does is extended with zeros so that the header fits over it.
      content.resize(std::max<size_t>(content.size(), fwjob::kFlashSlotHeaderEnd), 0);
      std::copy(header.begin(), header.end(), content.begin() + fwjob::kFlashSlotHeaderAt);
      for (DeviceExpectation& device : job.devices) {
        // The header is expected both inside the slot and at the same offset from the start of
        // flash. For slot 0 the two are the same bytes.
        device.onPass = {
            Range(true, slot * slot_bytes, content),
            Range(true, fwjob::kFlashSlotHeaderAt, Bytes(header.begin(), header.end()))};
      }
      summary << ": slot " << int{slot} << " of " << slot_bytes << ", " << image.size() << " bytes";
      break;
    }
    case Kind::kTwoImage: {
      const Bytes file0 = Firmware(random, random.Between(16, 0x6000));
      const Bytes file1 =
          random.Below(2) == 1 ? Firmware(random, random.Between(16, 0x3000)) : Bytes{};
      testing_support::WriteFileBytes(work / "f0.bin", file0);
      job.args.insert(job.args.end(), {"two-image", (work / "f0.bin").string()});
      if (!file1.empty()) {
        testing_support::WriteFileBytes(work / "f1.bin", file1);
        job.args.push_back((work / "f1.bin").string());
      }
      for (DeviceExpectation& device : job.devices)
        device.onPass = {Range(true, 0, CombinedImage(file0, file1))};
      summary << ": two-image " << file0.size() << " + " << file1.size() << " bytes";
      break;
    }
    case Kind::kUpload: {
      // A size other than zero is also what marks the job as an upload for RunCampaignJob. The
      // largest, 0x4000, is half of the EEPROM, so the file's range lies within the memory.
      job.uploadSize = static_cast<uint32_t>(random.Between(8, 0x4000));
      job.args.insert(job.args.end(), {"upload", (work / "up.bin").string(), "--size",
                                       std::to_string(job.uploadSize)});
      summary << ": upload " << job.uploadSize << " bytes";
      break;
    }
  }
  // This comes after the switch because a page job replaces the whole expectation of each device.
  // Only flash is asked to end protected.
  for (size_t i = 0; i < count; ++i)
    job.devices[i].endsProtected = flash && !Leaves(faults[i]);
  job.summary = summary.str();
  return job;
}

// The contents depend on the layout and the active page but not on cutAfter, so a caller can move
// the cut through one and the same download. The layout must have two pages, and a cutAfter of 0
// means an uninterrupted run.
CampaignJob MakePageCutJob(uint8_t layout, unsigned active, uint64_t cutAfter,
                           const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  // Each pair has its own seed: layout 2 over page 1 gives 5, layout 3 over page 0 gives 6.
  Random random(layout * 2 + active);
  const fwjob::EepromLayout& l = fwjob::kEepromLayouts[layout];
  // Both images as large as the layout takes, so that every sector a page can hold is written.
  const Bytes old = Firmware(random, l.largestImage);
  const Bytes image = Firmware(random, l.largestImage);
  const fs::path state = StateOf(work, 0);
  fs::create_directories(state);
  testing_support::WriteFileBytes(state / "eeprom.bin", random.Fill(kEepromBytes));
  testing_support::WriteFileBytes(state / "flash.bin", random.Fill(kFlashBytes));
  testing_support::WriteFileBytes(work / "fw.bin", image);
  CampaignJob job;
  const std::string cut = cutAfter == 0 ? "" : ",power-cut-after=" + std::to_string(cutAfter);
  job.args = {"--emulate",
              "hid,boot=flash,pid=" + std::to_string(kFirstPid) + ",timing=usb-fs" + cut +
                  ",state=" + state.string(),
              "download",
              "--page",
              (work / "fw.bin").string(),
              "--layout",
              std::to_string(layout)};
  job.devices = {PageDevice(state, true, layout, active, old, image)};
  job.devices[0].endsProtected = cutAfter == 0;
  job.summary = "page download layout " + std::to_string(layout) + " over page " +
                std::to_string(active) + cut;
  return job;
}

// Collects every fault it finds instead of stopping at the first, except when the program itself
// ended abnormally.
CampaignOutcome RunCampaignJob(const std::string& pelirow, const CampaignJob& job,
                               const fs::path& work) {
  CampaignOutcome outcome;
  const testing_support::ChildResult run = testing_support::RunChild(pelirow, job.args, 60000);
  // The program ends with 0 for a pass, 1 for a failed job and 2 for a refused one. After any
  // other status the memories are not judged.
  if (run.status < 0 || run.status > 2) {
    outcome.faults.push_back("the program ended with status " + std::to_string(run.status));
    return outcome;
  }
  outcome.passed = run.status == 0;
  // A Windows program's text ends its lines with "\r\n".
  std::string out = run.out;
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  const std::map<size_t, bool> verdicts = DeviceVerdicts(out);
  if (outcome.passed && out.find("PASS\n") == std::string::npos)
    outcome.faults.push_back("exit status 0 without PASS");

  for (size_t i = 0; i < job.devices.size(); ++i) {
    const DeviceExpectation& expect = job.devices[i];
    const SavedDevice saved = PowerUp(StateOf(work, i));
    if (!saved.error.empty()) {
      outcome.faults.push_back("device " + std::to_string(i) + ": " + saved.error);
      continue;
    }
    const Bytes& eeprom = saved.eeprom;
    const Bytes& flash = saved.flash;
    // This holds whatever the verdict was, as a failed job has to set the protection again too.
    if (expect.endsProtected && !saved.flashProtected)
      outcome.faults.push_back("device " + std::to_string(i) + ": the flash was left unprotected");
    // A device without a line is kept apart from one reported NG: the first was left out of the
    // job, the second contradicts an overall PASS.
    const auto verdict = verdicts.find(i);
    const bool device_passed = verdict != verdicts.end() && verdict->second;
    // A device discovery did not find (its probe failed) is not in the job at all.
    if (verdict == verdicts.end() && outcome.passed) ++outcome.leftOut;
    if (outcome.passed && verdict != verdicts.end() && !device_passed)
      outcome.faults.push_back("PASS, but device " + std::to_string(i) + " did not pass");
    // A device's own PASS is held to its memory even if another device made the whole job fail.
    if (device_passed && !HoldsAll(eeprom, flash, expect.onPass))
      outcome.faults.push_back("device " + std::to_string(i) + ": PASS over a wrong memory");
    // Each page is matched as a whole, so a header that selects one page over the intact body of
    // the other does not count. The list is empty for all but page downloads, which leaves other
    // failed jobs free to end with any contents.
    if (!device_passed && !expect.validPages.empty() &&
        std::none_of(expect.validPages.begin(), expect.validPages.end(),
                     [&](const auto& page) { return HoldsAll(eeprom, flash, page); })) {
      if (expect.windows) {
        outcome.inWindow = true;
      } else {
        outcome.faults.push_back("device " + std::to_string(i) + ": no valid page after NG");
      }
    }
  }

  if (job.uploadSize != 0 && outcome.passed) {
    // The file's body is the memory's, and its checksum holds.
    const Bytes file = ReadBytes(work / "up.bin");
    const Bytes eeprom = PowerUp(StateOf(work, 0)).eeprom;
    // The size comes first, so that the file is known to have at least 8 bytes before its first
    // four are skipped. Those hold the file's checksum and not the memory's bytes, and are
    // verified by the image check instead.
    const bool same = file.size() == job.uploadSize &&
                      std::equal(file.begin() + 4, file.end(), eeprom.begin() + 4) &&
                      fwjob::fwjob_CheckImage(file.data(), static_cast<uint32_t>(file.size()));
    if (!same) outcome.faults.push_back("PASS, but the uploaded file is not the memory");
  }
  return outcome;
}

// The single quotes keep each argument one word in a POSIX shell. A run changes the state folders,
// so to repeat a job from its start, make it again before using the command.
std::string CampaignCommand(const std::string& pelirow, const CampaignJob& job) {
  std::string command = pelirow;
  for (const std::string& arg : job.args)
    command += " '" + arg + "'";
  return command;
}

}  // namespace e2e
