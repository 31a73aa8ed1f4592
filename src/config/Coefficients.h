// The coefficient area (registers 384..407): per channel one float32 value and one int32.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ConfigImage.h"

namespace vkp::config {

inline constexpr int kCoefficientRowCount = 6;

// Row names, row i = 0..5: "G", "T1", "T2", "P1", "P2", "T3".
extern const std::array<std::string_view, kCoefficientRowCount> kCoefficientNames;

// Row i takes its integer from byte 812 - 4i (register 406 - 2i) and its value from byte
// 788 - 4i (register 394 - 2i).
constexpr std::size_t CoefficientIntegerByte(int row) {
  return 812 - 4 * std::size_t(row);
}
constexpr std::size_t CoefficientValueByte(int row) {
  return 788 - 4 * std::size_t(row);
}
constexpr int CoefficientIntegerRegister(int row) {
  return 406 - 2 * row;
}
constexpr int CoefficientValueRegister(int row) {
  return 394 - 2 * row;
}

struct CoefficientRow {
  std::string name;
  std::string integer;  // signed decimal
  std::string value;    // fixed point, 15 decimals, '.'
};

// The six rows of the coefficient view as texts.
std::array<CoefficientRow, kCoefficientRowCount> CoefficientRows(const ConfigImage& image);

}  // namespace vkp::config
