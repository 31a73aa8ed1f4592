// The meter's real-time clock: a civil date and time that runs with the time source, read and
// set through the clock record at registers 283..286.
#pragma once

#include <array>
#include <cstdint>

#include "Meter.h"
#include "ZmkUtils.h"

namespace vkp::sim {

// Seconds since 1970-01-01 00:00:00 of a civil date and time (no time zone), and back.
int64_t CivilSeconds(const zmk::LocalDateTime& t);
zmk::LocalDateTime FromCivilSeconds(int64_t seconds);

class MeterClock {
 public:
  void Set(int64_t civil_seconds, SteadyClock::time_point now);
  int64_t Now(SteadyClock::time_point now) const;
  // Moves the reference point when the time source is replaced, so the clock runs on.
  void Shift(SteadyClock::duration by) { set_at_ += by; }

  // Record bytes 1..7: year - 2000, month, day (BCD), day of week (0 = Sunday), hour, minute,
  // second (BCD).
  std::array<uint8_t, 7> Record(SteadyClock::time_point now) const;
  // Sets the clock from record bytes 1..7; false (clock unchanged) when they name no valid
  // date and time. The day of week is not checked: the clock works it out itself.
  bool SetFromRecord(const std::array<uint8_t, 7>& record, SteadyClock::time_point now);

 private:
  int64_t civil_at_set_ = 0;
  SteadyClock::time_point set_at_{};
};

}  // namespace vkp::sim
