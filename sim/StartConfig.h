// The configuration the simulated meter starts with: a "Подача" system as a service engineer
// would leave it, written register by register with the meter's own numbers.
#pragma once

#include <cstdint>

#include "Registers.h"

namespace vkp::sim {

inline constexpr int32_t kStartSerialNumber = 231117;
inline constexpr uint16_t kStartVersion = 123;  // shown as 1.23

// The starting coefficients are this much off their nominal values, so that a calibration
// visibly corrects them: T3, P2, P1, T2, T1 (registers 384..393).
inline constexpr double kStartCoefficientError[5] = {0.005, -0.006, 0.012, -0.008, 0.010};

void FillStartingConfiguration(RegisterBank& bank);

}  // namespace vkp::sim
