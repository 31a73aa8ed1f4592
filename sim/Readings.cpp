/*
 * Writes live measurements over a reply that is being built: a frequency value for the output and,
 * for each of five inputs, a measured and an instantaneous float derived from a reference and the
 * coefficient stored in the bank. The three temperature inputs also get a check value.
 * SetReferences picks the reference resistance and current. SetNoise sets the noise size and
 * reseeds the Mersenne Twister. Each Overlay call draws fresh noise, in a fixed order per channel.
 */
#include "Readings.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vkp::sim {
namespace {

constexpr uint16_t kThermometerType = 383;
constexpr double kOutputHz = 200;         // frequency output at the simulated flow
constexpr double kMaxMeasured = 1e30;     // larger values count as a broken input
constexpr int32_t kBrokenInput = 999999;  // check value of an input that cannot be measured

// Ties one coefficient register to the live registers whose values it determines.
struct Channel {
  uint16_t coefficient;  // register of the float coefficient
  uint16_t measured;
  uint16_t reading;
  int check;  // register of the check value, -1 when none
  bool temperature;
};

constexpr Channel kChannels[] = {
    {384, live::kMeasuredT3, live::kReadingT3, live::kCheckT3, true},
    {386, live::kMeasuredP2, live::kReadingP2, -1, false},
    {388, live::kMeasuredP1, live::kReadingP1, -1, false},
    {390, live::kMeasuredT2, live::kReadingT2, live::kCheckT2, true},
    {392, live::kMeasuredT1, live::kReadingT1, live::kCheckT1, true},
};

float GetFloat(const RegisterBank& bank, uint16_t r) {
  // Joins two registers, high one first, into float bits; a register the bank does not hold reads
  // as 0.
  return std::bit_cast<float>(static_cast<uint32_t>(bank.Get(r)) << 16 | bank.Get(r + 1));
}

// Stores a 32-bit value into values when its registers lie among them.
void Put(std::vector<uint16_t>& values, uint16_t first, uint16_t r, uint32_t bits) {
  for (uint16_t i = 0; i < 2; ++i) {
    // at is the offset into values; halves outside the window are skipped, so a read that covers
    // only one half of a 32-bit value gets just that half.
    const int at = r + i - first;
    if (at >= 0 && at < static_cast<int>(values.size())) {
      values[static_cast<std::size_t>(at)] = static_cast<uint16_t>(i == 0 ? bits >> 16 : bits);
    }
  }
}

void PutFloat(std::vector<uint16_t>& values, uint16_t first, uint16_t r, double v) {
  Put(values, first, r, std::bit_cast<uint32_t>(static_cast<float>(v)));
}

bool Touches(uint16_t first, std::size_t count, uint16_t lo, uint16_t hi) {
  // Overlap test of first .. first + count - 1 with lo .. hi: first 100, count 8 touches 107 ..
  // 108 because 100 + 8 > 107.
  return first <= hi && first + count > lo;
}

// Nominal resistance of thermometer type code (register 383): 100 or 500 ohm.
double NominalResistance(uint16_t type) {
  return (type == 2 || type == 3 || type == 6 || type == 7) ? 500.0 : 100.0;
}

}  // namespace

void Readings::SetNoise(double relative, uint32_t seed) {
  // The magnitude is capped at 0.5 and a non-finite value turns noise off; -0.001 becomes 0.001.
  noise_ = std::isfinite(relative) ? std::min(std::fabs(relative), 0.5) : 0;
  random_.seed(seed);
}

void Readings::SetReferences(double ohms, double milliamps) {
  // A negative or non-finite argument keeps the current reference.
  if (std::isfinite(ohms) && ohms >= 0) ohms_ = ohms;
  if (std::isfinite(milliamps) && milliamps >= 0) milliamps_ = milliamps;
}

double Readings::Noise() {
  // With noise off nothing is drawn, so the random sequence does not advance.
  if (noise_ == 0) return 0;
  return std::uniform_real_distribution<double>(-noise_, noise_)(random_);
}

void Readings::Overlay(const RegisterBank& bank, uint16_t first, std::vector<uint16_t>& values) {
  const std::size_t count = values.size();
  if (Touches(first, count, live::kSfr, live::kSfr + 1)) {
    Put(values, first, live::kSfr, static_cast<uint32_t>(std::lround(kOutputHz * (1 + Noise()))));
  }
  // Live floats lie in 36 .. 59 and check values in 107 .. 130; a read outside both needs no
  // channel work.
  if (!Touches(first, count, 36, 59) && !Touches(first, count, 107, 130)) return;
  const double ohms = ohms_ > 0 ? ohms_ : NominalResistance(bank.Get(kThermometerType));
  for (const Channel& c : kChannels) {
    const double coefficient = GetFloat(bank, c.coefficient);
    const double nominal =
        c.temperature ? kNominalTemperatureCoefficient : kNominalPressureCoefficient;
    // Example: 100 ohm and a coefficient 0.5% above nominal give 100 x 1.005 = 100.5 ohm.
    const double expected = (c.temperature ? ohms : milliamps_) * coefficient / nominal;
    // A zero, negative, non-finite or oversized result marks a broken input: both floats become 0
    // and the check value becomes kBrokenInput.
    const bool sound = std::isfinite(expected) && expected > 0 && expected < kMaxMeasured;
    // Drawn once so that the check value reports the same noise as the measured value; the
    // instantaneous reading draws its own.
    const double noise = Noise();
    PutFloat(values, first, c.measured, sound ? expected * (1 + noise) : 0);
    PutFloat(values, first, c.reading, sound ? expected * (1 + Noise()) : 0);
    if (c.check >= 0) {
      // Noise in millionths: a noise of 1.5e-4 gives a check value of 150.
      const auto check = sound ? static_cast<int32_t>(std::lround(noise * 1e6)) : kBrokenInput;
      Put(values, first, static_cast<uint16_t>(c.check), static_cast<uint32_t>(check));
    }
  }
}

}  // namespace vkp::sim
