// Connection settings as the window's controls give them, applied by each device operation.
#pragma once

#include <cstdint>
#include <string>

namespace vkp::ops {

struct ConnectionSettings {
  // "COM3", "/dev/ttyUSB0", "sim", "tcp://host:port"; empty: no port selected (never opens).
  std::string port_name;
  uint32_t baud_rate = 57600;
  // The address edit's value, 0..128; the fraction is cut off. 128 (or anything the master
  // does not take) leaves the master's previous address.
  double address = 0;
};

// Baud rate of a speed combo index (9600, 57600, 115200); 57600, the default speed, for an
// index outside 0..2 (a combo without a selection).
uint32_t BaudOfSpeedIndex(int index);

}  // namespace vkp::ops
