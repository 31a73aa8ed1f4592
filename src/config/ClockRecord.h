// The clock record at bytes 566..573 (registers 283..286).
#pragma once

#include "ConfigImage.h"
#include "ZmkUtils.h"

namespace vkp::config {

// Fills bytes 567..573 from a local time: year - 2000, month, day (packed BCD), day of week
// (0 = Sunday, plain), hour, minute, second (packed BCD). Byte 566 is left as it is. A year
// outside 2000..2099 is sent as the year modulo 100.
void FillClockRecord(ConfigImage& image, const zmk::LocalDateTime& now);

// The same, taking the time once from `clock`.
void FillClockRecord(ConfigImage& image, const zmk::LocalClock& clock);

}  // namespace vkp::config
