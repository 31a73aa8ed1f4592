// Connection settings as the window's controls give them, applied by each device operation.
#pragma once

#include <cstdint>
#include <string>

namespace vkp::ops {

struct ConnectionSettings {
  // "COM3", "/dev/ttyUSB0", "sim", "tcp://host:port"; empty: no port selected (never opens).
  std::string port_name;
  uint32_t baud_rate = 57600;
  // The address edit's value, 0..127; the fraction is cut off. Anything else (NaN when the
  // edit holds no number) is refused before the link is opened.
  double address = 0;
};

inline constexpr int kMaxAddress = 127;

// The address whole and within 0..127 once its fraction is cut off.
bool ValidAddress(double address);

// Baud rate of a speed combo index (9600, 57600, 115200); 57600, the default speed, for an
// index outside 0..2 (a combo without a selection).
uint32_t BaudOfSpeedIndex(int index);

}  // namespace vkp::ops
