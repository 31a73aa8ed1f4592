/*
 * Simulates what a meter does beyond storing registers. Start fills the bank and starts the clock
 * at the PC's local time. Overlay patches a block read from the bank with the integrators, the
 * clock record, a reset command that reads 0, and the readings. AfterWrite reacts to registers
 * just written. The clock and integrating_since_ are the shared live state. Save and Restore turn
 * them into values relative to local time and elapsed time, and Rebase moves both by the same
 * shift.
 */
#include "Device.h"

#include <algorithm>
#include <bit>

#include "StartConfig.h"

namespace vkp::sim {
namespace {

// One float integrator: its first register and how much it grows per hour since
// integrating_since_.
struct Integrator {
  uint16_t reg;
  double per_hour;
};

// The integrators grow linearly; two hours after a reset kMassM1 reads 2 × 11.64 = 23.28.
constexpr Integrator kIntegrators[] = {
    {live::kHeatQ, 0.42},  {live::kMassM1, 11.64},  {live::kMassM2, 11.56},
    {live::kVolumeV1, 12}, {live::kVolumeV2, 11.8}, {live::kHours, 1},
};

bool Inside(uint16_t r, uint16_t first, std::size_t count) {
  return r >= first && r < first + count;
}

// Writes the float high word first, each half only if it lies in the block. A read that covers
// just one half of a float gets just that half; 1.0f (0x3F800000) puts 0x3F80 at r and 0x0000 at r
// + 1.
void PutFloat(std::vector<uint16_t>& values, uint16_t first, uint16_t r, float v) {
  const auto bits = std::bit_cast<uint32_t>(v);
  if (Inside(r, first, values.size())) values[r - first] = static_cast<uint16_t>(bits >> 16);
  if (Inside(r + 1, first, values.size())) values[r + 1 - first] = static_cast<uint16_t>(bits);
}

// Register value of clock register r from the record bytes 1..7 and byte 0 (high of 283).
uint16_t ClockRegister(uint16_t r, uint8_t byte0, const std::array<uint8_t, 7>& rec) {
  // Register r holds record bytes i (high) and i + 1 (low), and rec[k - 1] is record byte k. So r
  // = 283 gives byte0 and rec[0], and r = 286 gives rec[5] and rec[6].
  const int i = 2 * (r - live::kClock);  // record byte of the high half
  const uint8_t high = i == 0 ? byte0 : rec[static_cast<std::size_t>(i - 1)];
  return static_cast<uint16_t>(high << 8 | rec[static_cast<std::size_t>(i)]);
}

}  // namespace

void Device::Start(RegisterBank& bank, SteadyClock::time_point now) {
  FillStartingConfiguration(bank);
  clock_.Set(CivilSeconds(zmk::NowLocal()), now);
  integrating_since_ = now;
}

void Device::Overlay(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values,
                     SteadyClock::time_point now) {
  OverlayIntegrators(first, values, now);
  OverlayClock(bank, first, values, now);
  if (Inside(live::kResetCommand, first, values.size())) values[live::kResetCommand - first] = 0;
  readings_.Overlay(bank, first, values);
}

void Device::OverlayIntegrators(uint16_t first, std::vector<uint16_t>& values,
                                SteadyClock::time_point now) const {
  // Skips the work when the block misses the integrator registers; kHours + 1 is the low word of
  // the last float.
  if (first > live::kHours + 1 || first + values.size() <= live::kHeatQ) return;
  const double hours = std::chrono::duration<double>(now - integrating_since_).count() / 3600;
  for (const Integrator& i : kIntegrators) {
    // A now earlier than integrating_since_ reads as 0 rather than a negative total.
    PutFloat(values, first, i.reg, static_cast<float>(hours > 0 ? hours * i.per_hour : 0));
  }
}

void Device::OverlayClock(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values,
                          SteadyClock::time_point now) const {
  if (first > live::kClock + 3 || first + values.size() <= live::kClock) return;
  const auto record = clock_.Record(now);
  // The high byte of 283 is not part of the record, so it comes from the bank as written.
  const auto byte0 = static_cast<uint8_t>(bank.Get(live::kClock) >> 8);
  for (uint16_t r = live::kClock; r < live::kClock + 4; ++r) {
    if (Inside(r, first, values.size())) values[r - first] = ClockRegister(r, byte0, record);
  }
}

void Device::AfterWrite(RegisterBank& bank, uint16_t first, uint16_t count,
                        SteadyClock::time_point now) {
  // Only a write that covered the command and left kResetValue resets the integrators. Any other
  // value stays in the bank, yet Overlay shows it as 0.
  if (Inside(live::kResetCommand, first, count) &&
      bank.Get(live::kResetCommand) == live::kResetValue) {
    integrating_since_ = now;
    bank.Set(live::kResetCommand, 0);
  }
  if (Inside(live::kSystemWord, first, count)) {
    // The 0xFFFF mask drops the high bits that ~ gives after promotion to int.
    bank.Set(live::kSystemWord, bank.Get(live::kSystemWord) & ~live::kPcConfigFlag & 0xFFFF);
  }
  // Any overlap with registers 283..286 resets the clock, even a write of a single clock register.
  if (first <= live::kClock + 3 && first + count > live::kClock) SetClock(bank, first, count, now);
}

// Takes the written clock registers, completed by the running clock where the write left some
// out. An invalid date or time leaves the clock as it was.
void Device::SetClock(const RegisterBank& bank, uint16_t first, uint16_t count,
                      SteadyClock::time_point now) {
  const auto running = clock_.Record(now);
  uint16_t regs[4];
  for (uint16_t i = 0; i < 4; ++i) {
    const auto r = static_cast<uint16_t>(live::kClock + i);
    // Registers the write left out come from the running clock, so a partial write changes only
    // the fields it covered.
    regs[i] = Inside(r, first, count) ? bank.Get(r) : ClockRegister(r, 0, running);
  }
  std::array<uint8_t, 7> record{};
  // Reverses ClockRegister: record byte b comes from register b / 2. An even b takes the high byte
  // and an odd b the low byte, so b = 1 is the low byte of 283 and b = 7 the low byte of 286.
  for (std::size_t b = 1; b < 8; ++b) {
    const uint16_t reg = regs[b / 2];
    record[b - 1] = static_cast<uint8_t>(b % 2 == 0 ? reg >> 8 : reg & 0xFF);
  }
  clock_.SetFromRecord(record, now);
}

DeviceState Device::Save(SteadyClock::time_point now) const {
  DeviceState state;
  // Stored as an offset from local time and as elapsed milliseconds, because a steady-clock time
  // point has no fixed epoch.
  state.clock_offset_s = clock_.Now(now) - CivilSeconds(zmk::NowLocal());
  state.integrating_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - integrating_since_).count();
  return state;
}

void Device::Restore(const DeviceState& state, SteadyClock::time_point now) {
  // Offsets are limited to ±3,162,240,000 s. A negative integrating_ms restarts the integrators at
  // now.
  constexpr int64_t kCentury = 100LL * 366 * 86400;  // bounds of a sane file
  clock_.Set(CivilSeconds(zmk::NowLocal()) + std::clamp(state.clock_offset_s, -kCentury, kCentury),
             now);
  integrating_since_ = now - std::chrono::milliseconds(
                                 std::clamp<int64_t>(state.integrating_ms, 0, kCentury * 1000));
}

void Device::Rebase(SteadyClock::time_point old_now, SteadyClock::time_point new_now) {
  // Both move by the same shift, so the clock reading and the integrated hours carry on unchanged.
  const auto shift = new_now - old_now;
  clock_.Shift(shift);
  integrating_since_ += shift;
}

}  // namespace vkp::sim
