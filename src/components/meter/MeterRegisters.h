// Registers of the meter that its service commands and the program's operations address
// directly. The configuration register map refers to these where a field is one of them.
#pragma once

#include <cstdint>

namespace zmk {

inline constexpr uint16_t kRegG = 0;                   // calibration value G, float32
inline constexpr uint16_t kRegSfr = 107;               // live integer readings start here
inline constexpr uint16_t kRegResetIntegrators = 151;  // integrator-reset command
inline constexpr uint16_t kRegGmax = 299;              // Gmax of flow channel G1, float32
inline constexpr uint16_t kRegDeviceNumber = 315;      // serial number in the configuration, int32
inline constexpr uint16_t kRegSoftVer = 318;           // software version, major and minor byte
inline constexpr uint16_t kRegSerialNumber = 1131;     // serial number write area, int32
inline constexpr uint16_t kRegSerialNumberCount = 2;

}  // namespace zmk
