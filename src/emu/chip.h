// The emulated bridge chip with everything on its board: registers, parameter store, the I2C bus
// with its EEPROM, the SPI flash, device time and the faults. This is the transport-neutral side
// that every front end drives; a front end wraps each of its transfers in a Chip::Transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "emu/device_config.h"
#include "emu/eeprom.h"
#include "emu/faults.h"
#include "emu/i2c_bus.h"
#include "emu/memory_image.h"
#include "emu/registers.h"
#include "emu/spi_flash.h"
#include "emu/timing.h"
#include "platform/virtual_clock.h"

namespace emu {

class Chip {
  struct Key {
    explicit Key() = default;
  };

 public:
  // One transfer of a front end: holds the device lock, counts the transfer and charges its
  // latency. When ok() is false the transfer fails (the device is gone, or a random failure) and
  // the front end must change nothing. When the device is due to leave after this transfer, it
  // leaves as the scope ends.
  class [[nodiscard]] Transfer {
   public:
    explicit Transfer(Chip& chip);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    bool ok() const { return ok_; }

   private:
    Chip& chip_;
    std::unique_lock<std::mutex> lock_;
    bool ok_ = false;
  };

  // The chip in its power-on state with its memories loaded from the state folder, if any.
  // clock: the program's virtual clock (see Timing). Null with *error when the EEPROM size is
  // not one of 4..64 KiB or an image is refused.
  static std::unique_ptr<Chip> Create(const DeviceConfig& config, port::VirtualClock* clock,
                                      std::string* error);
  // Saves the memories (errors are dropped here; call SaveState to see them).
  ~Chip();
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  // What the chip does for its front ends; call these only inside a Transfer.
  uint32_t RegRead(uint16_t index, uint8_t len) const { return registers_.Read(index, len); }
  void RegWrite(uint16_t index, uint8_t len, uint32_t value) {
    registers_.Write(index, len, value);
  }
  uint32_t ParamRead(uint8_t index, uint8_t len) const { return params_.Read(index, len); }
  void ParamWrite(uint8_t index, uint8_t len, uint32_t value) { params_.Write(index, len, value); }
  // I2C transfers record their acknowledge in register 0x05 bit 4.
  bool I2cWrite(uint8_t dev, std::span<const uint8_t> bytes);
  bool I2cRead(uint8_t dev, std::span<uint8_t> out);
  bool I2cWriteRead(uint8_t dev, std::span<const uint8_t> sub, std::span<uint8_t> out);
  // How many of `asked` bytes an I2C read moves when its reply carries a count (the short-reads
  // fault); the forms without a count always move them all.
  size_t CountedReadLength(size_t asked) const {
    return config_.faults.short_reads && asked > 0 ? asked - 1 : asked;
  }
  // The SPI master: only chip-select target 0 has a part (the flash); the others read 0xFF.
  void SpiWrite(uint8_t target, std::span<const uint8_t> bytes);
  void SpiRead(uint8_t target, std::span<uint8_t> out);
  void SpiEnd(uint8_t target);

  // False once the device has left (unplug or power cut); it then fails every transfer.
  bool Present() const { return present_.load(); }
  // Transfers that reached the device, failed ones included.
  uint64_t TransferCount() const { return transfer_count_.load(); }
  // Called, without the device lock, when the device leaves by itself.
  void SetGoneListener(std::function<void()> listener);

  // Writes the memories to the state folder (nothing to do without one).
  bool SaveState(std::string* error);
  // The error of the save made when the power was cut, if it failed.
  std::string last_save_error() const;

  const DeviceConfig& config() const { return config_; }
  const std::optional<ImageStore>& image_store() const { return store_; }
  // Direct access for tests and tools; not while a front end may be running.
  Registers& registers() { return registers_; }
  Eeprom& eeprom() { return eeprom_; }
  SpiFlash& flash() { return flash_; }
  Timing& timing() { return timing_; }

  // Use Create; the key keeps construction there.
  Chip(Key, const DeviceConfig& config, port::VirtualClock* clock);

 private:
  void LeaveLocked(TransferFaults::Leave why);
  bool SaveLocked(std::string* error);
  void NotifyGone();

  const DeviceConfig config_;
  mutable std::mutex mutex_;
  Timing timing_;
  TransferFaults faults_;
  Registers registers_;
  ParamStore params_;
  Eeprom eeprom_;
  I2cBus i2c_;
  SpiFlash flash_;
  std::optional<ImageStore> store_;
  std::string last_save_error_;
  std::atomic<bool> present_{true};
  std::atomic<uint64_t> transfer_count_{0};

  std::mutex listener_mutex_;
  std::function<void()> gone_listener_;
};

}  // namespace emu
