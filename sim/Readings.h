// Live measurements of the simulated calculator on a calibration bench: the temperature inputs
// see a reference resistance, the pressure inputs a reference current. What the meter measures
// follows its conversion coefficients: measured = reference x coefficient / nominal
// coefficient, with a little noise, so a calibration converges as on a real bench. Besides the
// coefficients, only the thermometer type (register 383, for the default resistance) counts.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "Registers.h"

namespace vkp::sim {

// Nominal conversion coefficients (the meter's defaults).
inline constexpr float kNominalTemperatureCoefficient = 1.9780127E-05f;
inline constexpr float kNominalPressureCoefficient = 6.3E-06f;

// Registers of the live values (32-bit, most significant register first).
namespace live {
// Instantaneous readings and the measured values a calibration averages: the same quantities,
// each with its own noise.
inline constexpr uint16_t kReadingT3 = 36;   // float, ohm
inline constexpr uint16_t kReadingP2 = 38;   // float, mA
inline constexpr uint16_t kReadingP1 = 40;   // float, mA
inline constexpr uint16_t kReadingT2 = 42;   // float, ohm
inline constexpr uint16_t kReadingT1 = 44;   // float, ohm
inline constexpr uint16_t kMeasuredT3 = 48;  // float, ohm
inline constexpr uint16_t kMeasuredP2 = 50;  // float, mA
inline constexpr uint16_t kMeasuredP1 = 52;  // float, mA
inline constexpr uint16_t kMeasuredT2 = 54;  // float, ohm
inline constexpr uint16_t kMeasuredT1 = 56;  // float, ohm
inline constexpr uint16_t kSfr = 107;        // int32, Hz of the frequency output (~200)
inline constexpr uint16_t kCheckT3 = 119;    // int32, -2000..1999 when the input is sound
inline constexpr uint16_t kCheckT2 = 125;
inline constexpr uint16_t kCheckT1 = 127;
}  // namespace live

class Readings {
 public:
  void SetNoise(double relative, uint32_t seed);
  // ohms 0: the nominal resistance of the configured thermometer type (100 or 500).
  void SetReferences(double ohms, double milliamps);
  // Replaces the live registers among values (registers first ..) with fresh readings.
  void Overlay(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values);

 private:
  double Noise();

  double noise_ = 2e-4;
  double ohms_ = 0;
  double milliamps_ = 10;
  std::mt19937 random_{20240611};
};

}  // namespace vkp::sim
