// The coefficient area (registers 384..407): per channel one float32 value and one int32.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ConfigImage.h"

namespace vkp::config {

// Rows of the coefficient view, one per channel.
enum CoefficientChannel : int { kCoefG, kCoefT1, kCoefT2, kCoefP1, kCoefP2, kCoefT3 };
inline constexpr int kCoefficientRowCount = 6;

// Row names, row i = 0..5: "G", "T1", "T2", "P1", "P2", "T3".
extern const std::array<std::string_view, kCoefficientRowCount> kCoefficientNames;

// The values take registers 384..395 (T3 first), the integers 396..407, two registers each.
inline constexpr int kCoefficientValuesRegister = 384;
inline constexpr int kCoefficientIntegersRegister = 396;
inline constexpr int kCoefficientAreaRegisters = 2 * kCoefficientRowCount;

// Row i takes its value from register 394 - 2i and its integer from register 406 - 2i.
constexpr int CoefficientValueRegister(int row) {
  return kCoefficientValuesRegister + 2 * (kCoefficientRowCount - 1 - row);
}
constexpr int CoefficientIntegerRegister(int row) {
  return kCoefficientIntegersRegister + 2 * (kCoefficientRowCount - 1 - row);
}
constexpr std::size_t CoefficientValueByte(int row) {
  return RegisterByte(CoefficientValueRegister(row));
}
constexpr std::size_t CoefficientIntegerByte(int row) {
  return RegisterByte(CoefficientIntegerRegister(row));
}

struct CoefficientRow {
  std::string name;
  std::string integer;  // signed decimal
  std::string value;    // fixed point, 15 decimals, '.'
};

// The six rows of the coefficient view as texts.
std::array<CoefficientRow, kCoefficientRowCount> CoefficientRows(const ConfigImage& image);

}  // namespace vkp::config
