/*
 * Turns the speed combo's index and the address edit's value into link parameters.
 */
#include "Connection.h"

#include <cmath>

#include "Settings.h"

namespace vkp::ops {

uint32_t BaudOfSpeedIndex(int index) {
  return config::SpeedOfIndex(index).value_or(config::kSpeedTable[config::kDefaultComPortSpeed]);
}

bool ValidAddress(double address) {
  // NaN, infinity and negatives are refused; 127.9 truncates to 127 and is accepted.
  return std::isfinite(address) && address >= 0 && std::trunc(address) <= kMaxAddress;
}

}  // namespace vkp::ops
