/*
 * Turns the coefficient area of an image into six rows of text. Each channel's float value and
 * int32 are read through the register helpers and formatted with to_chars, which does not depend
 * on the locale.
 */
#include "Coefficients.h"

#include <charconv>

namespace vkp::config {
namespace {

std::string IntegerText(int32_t value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminator, so the string is built from buf up to r.ptr.
  return std::string(buf, r.ptr);
}

// Fixed point with 15 decimals and '.', whatever the locale.
std::string ValueText(float value) {
  char buf[400];  // the largest float has 39 integer digits
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                         std::chars_format::fixed, 15);
  return std::string(buf, r.ptr);
}

}  // namespace

const std::array<std::string_view, kCoefficientRowCount> kCoefficientNames = {"G",  "T1", "T2",
                                                                              "P1", "P2", "T3"};

std::array<CoefficientRow, kCoefficientRowCount> CoefficientRows(const ConfigImage& image) {
  std::array<CoefficientRow, kCoefficientRowCount> rows;
  for (int i = 0; i < kCoefficientRowCount; ++i) {
    rows[i].name = std::string(kCoefficientNames[i]);
    rows[i].integer = IntegerText(GetI32(image, CoefficientIntegerByte(i)));
    // Row 0 (G) reads its value at register 394 and row 5 (T3) at 384, because the area is stored
    // in reverse row order.
    rows[i].value = ValueText(GetF32(image, CoefficientValueByte(i)));
  }
  return rows;
}

}  // namespace vkp::config
