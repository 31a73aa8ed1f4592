// What the meter does besides answering frames: its starting configuration, a running clock,
// integrators with their reset command, and live readings.
#pragma once

#include <cstdint>
#include <vector>

#include "Meter.h"
#include "MeterClock.h"
#include "Readings.h"
#include "Registers.h"

namespace vkp::sim {

namespace live {
// Integrators (float, since the last reset), outside the configuration area: heat Q (GJ),
// masses M1, M2 (t), volumes V1, V2 (m³), hours of operation. Writes to them are ignored.
inline constexpr uint16_t kHeatQ = kIntegratorFirst;
inline constexpr uint16_t kMassM1 = kIntegratorFirst + 2;
inline constexpr uint16_t kMassM2 = kIntegratorFirst + 4;
inline constexpr uint16_t kVolumeV1 = kIntegratorFirst + 6;
inline constexpr uint16_t kVolumeV2 = kIntegratorFirst + 8;
inline constexpr uint16_t kHours = kIntegratorFirst + 10;
// Writing kResetValue here resets the archive and the integrators; it reads back as 0.
inline constexpr uint16_t kResetCommand = 151;
inline constexpr uint16_t kResetValue = 0x1055;
// System word: bit 15 flags a configuration sent by the PC; the meter takes it and clears it.
inline constexpr uint16_t kSystemWord = 278;
inline constexpr uint16_t kPcConfigFlag = 0x8000;
// Clock record, registers 283..286 (the high byte of 283 is kept as written).
inline constexpr uint16_t kClock = 283;
}  // namespace live

class Device {
 public:
  // Fills the bank with the starting configuration; the clock starts at the PC's local time.
  void Start(RegisterBank& bank, SteadyClock::time_point now);
  // Replaces the live registers among values (registers first ..) with their present values.
  void Overlay(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values,
               SteadyClock::time_point now);
  // Acts on registers just written: the reset command, the system word's flag, the clock.
  void AfterWrite(RegisterBank& bank, uint16_t first, uint16_t count, SteadyClock::time_point now);

  DeviceState Save(SteadyClock::time_point now) const;
  void Restore(const DeviceState& state, SteadyClock::time_point now);
  // Keeps clock and integrators running on when the time source is replaced.
  void Rebase(SteadyClock::time_point old_now, SteadyClock::time_point new_now);

  Readings& LiveReadings() { return readings_; }

 private:
  void OverlayIntegrators(uint16_t first, std::vector<uint16_t>& values,
                          SteadyClock::time_point now) const;
  void OverlayClock(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values,
                    SteadyClock::time_point now) const;
  void SetClock(const RegisterBank& bank, uint16_t first, uint16_t count,
                SteadyClock::time_point now);

  MeterClock clock_;
  SteadyClock::time_point integrating_since_{};
  Readings readings_;
};

}  // namespace vkp::sim
