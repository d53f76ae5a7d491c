/*
 * Builds the emulated chip from its configuration, gates front-end traffic through Transfer and
 * passes bus operations on to the EEPROM, the flash and the registers. A Transfer holds mutex_ for
 * its whole scope, so the I2C and SPI methods take no lock themselves. Its constructor counts the
 * transfer and its destructor decides whether the device now leaves, which clears present_ and, on
 * a power cut, saves the memories. The gone listener has a mutex of its own and runs after the
 * device lock is released.
 */
#include "emu/chip.h"

#include <algorithm>
#include <utility>

#include "emu/flash_catalog.h"

namespace emu {
namespace {

SpiFlash MakeFlash(uint32_t jedec_id) {
  if (const FlashPart* part = FindFlashPart(jedec_id)) {
    return SpiFlash(jedec_id, part->capacity, part->page_size);
  }
  return SpiFlash(jedec_id, kUnknownFlashCapacity, kUnknownFlashPageSize);
}

}  // namespace

// Members are built in the order the class declares them, so eeprom_ must stay declared before
// i2c_, which is built on it.
Chip::Chip(Key, const DeviceConfig& config, port::VirtualClock* clock)
    : config_(config),
      timing_(config.timing, config.realtime, clock,
              config.bus.empty() ? nullptr : UsbBus::Named(config.bus, config.bus_frame)),
      faults_(config.faults),
      registers_(Registers::PowerOn{ChipIdForGen(config.gen), config.boot == BootSource::kFlash,
                                    config.version}),
      eeprom_(config.eeprom_size),
      i2c_(eeprom_),
      flash_(MakeFlash(config.flash_id)) {
  eeprom_.SetStuck(config.faults.eeprom_stuck);
  eeprom_.SetCorruptReads(config.faults.corrupt_reads);
  flash_.SetCorruptReads(config.faults.corrupt_reads);
  flash_.SetStuck(config.faults.flash_stuck);
  if (!config.state_dir.empty()) store_.emplace(config.state_dir);
}

std::unique_ptr<Chip> Chip::Create(const DeviceConfig& config, port::VirtualClock* clock,
                                   std::string* error) {
  const uint32_t size = config.eeprom_size;
  // A power of two has a single bit set, so size & (size - 1) is 0 for 4096, while 6144 & 6143
  // leaves 4096 and is refused.
  if (size < 4096 || size > 65536 || (size & (size - 1)) != 0) {
    if (error != nullptr) *error = "EEPROM size must be 4, 8, 16, 32 or 64 KiB";
    return nullptr;
  }
  auto chip = std::make_unique<Chip>(Key{}, config, clock);
  if (chip->store_) {
    uint8_t status = chip->flash_.StoredStatus();
    if (!chip->store_->Load(chip->eeprom_.memory(), chip->flash_.memory(), &status, error)) {
      chip->store_.reset();  // nothing loaded, so nothing to save over the refused files
      return nullptr;
    }
    chip->flash_.RestoreStatus(status);
  }
  // A device set to leave after 0 transfers is never there.
  if (const auto why = chip->faults_.Due(); why != TransferFaults::Leave::kNone) {
    // No listener can be set before Create returns, so nobody is notified here.
    std::lock_guard lock(chip->mutex_);
    chip->LeaveLocked(why);
  }
  return chip;
}

Chip::~Chip() {
  std::lock_guard lock(mutex_);
  SaveLocked(nullptr);
}

// A device that is gone returns before the count, with ok_ still false. A transfer that faults_
// fails has already been counted and charged its latency.
Chip::Transfer::Transfer(Chip& chip) : chip_(chip), lock_(chip.mutex_) {
  if (!chip_.present_.load()) return;
  chip_.transfer_count_.fetch_add(1);
  chip_.timing_.Transfer();
  ok_ = chip_.faults_.Count();
}

// The lock is given up before the listener runs: mutex_ is not recursive, so a listener calling
// SaveState, for instance, would otherwise deadlock.
Chip::Transfer::~Transfer() {
  if (!chip_.present_.load()) return;
  const auto why = chip_.faults_.Due();
  if (why == TransferFaults::Leave::kNone) return;
  chip_.LeaveLocked(why);
  lock_.unlock();
  chip_.NotifyGone();
}

// The caller holds mutex_. A failed save has no caller to report to, so its message is kept for
// last_save_error.
void Chip::LeaveLocked(TransferFaults::Leave why) {
  present_.store(false);
  if (why == TransferFaults::Leave::kPowerCut) {
    std::string error;
    if (!SaveLocked(&error)) last_save_error_ = error;
  }
}

void Chip::SetGoneListener(std::function<void()> listener) {
  std::lock_guard lock(listener_mutex_);
  gone_listener_ = std::move(listener);
}

void Chip::NotifyGone() {
  std::function<void()> listener;
  {
    // Calling a copy lets the listener itself call SetGoneListener without blocking on
    // listener_mutex_.
    std::lock_guard lock(listener_mutex_);
    listener = gone_listener_;
  }
  if (listener) listener();
}

bool Chip::SaveState(std::string* error) {
  std::lock_guard lock(mutex_);
  return SaveLocked(error);
}

bool Chip::SaveLocked(std::string* error) {
  if (!store_) return true;
  return store_->Save(eeprom_.memory(), flash_.memory(), flash_.StoredStatus(), error);
}

std::string Chip::last_save_error() const {
  std::lock_guard lock(mutex_);
  return last_save_error_;
}

bool Chip::I2cWrite(uint8_t dev, std::span<const uint8_t> bytes) {
  const bool ack = i2c_.Write(dev, bytes, registers_.WriteProtectPin(), timing_.NowUs());
  registers_.SetI2cNack(!ack);
  return ack;
}

bool Chip::I2cRead(uint8_t dev, std::span<uint8_t> out) {
  const bool ack = i2c_.Read(dev, out, timing_.NowUs());
  registers_.SetI2cNack(!ack);
  return ack;
}

bool Chip::I2cWriteRead(uint8_t dev, std::span<const uint8_t> sub, std::span<uint8_t> out) {
  const bool ack = i2c_.WriteRead(dev, sub, out, timing_.NowUs());
  registers_.SetI2cNack(!ack);
  return ack;
}

void Chip::SpiWrite(uint8_t target, std::span<const uint8_t> bytes) {
  if (target == 0) flash_.Write(bytes, timing_.NowUs());
}

void Chip::SpiRead(uint8_t target, std::span<uint8_t> out) {
  if (target == 0) {
    flash_.Read(out, timing_.NowUs());
  } else {
    std::fill(out.begin(), out.end(), 0xFF);
  }
}

void Chip::SpiEnd(uint8_t target) {
  if (target == 0) flash_.Deselect(timing_.NowUs());
}

}  // namespace emu
