// What the meter does besides answering frames: its starting configuration, and the live
// registers and write side effects of a running calculator.
#pragma once

#include <cstdint>
#include <vector>

#include "Meter.h"
#include "Registers.h"

namespace vkp::sim {

class Device {
 public:
  // Fills the bank with the starting configuration.
  void Start(RegisterBank& bank, SteadyClock::time_point now);
  // Replaces the live registers among values (registers first ..) with their present values.
  void Overlay(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values,
               SteadyClock::time_point now);
  // Acts on registers just written (commands, clock).
  void AfterWrite(RegisterBank& bank, uint16_t first, uint16_t count, SteadyClock::time_point now);

  // Offset of the meter's clock from the PC's local clock, in seconds (state file).
  int64_t ClockOffset(SteadyClock::time_point now) const;
  void SetClockOffset(int64_t offset_s, SteadyClock::time_point now);

  void SetNoise(double relative, uint32_t seed);
};

}  // namespace vkp::sim
