// Helpers of the simulated-meter tests: frames written as hex text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vkp::sim::test {

// "01 03 00 00" -> bytes. Blanks separate bytes.
inline std::vector<uint8_t> Hex(std::string_view text) {
  // Only the space character is skipped, so digits pair up across blanks and "0 1" still gives one
  // byte 0x01; a trailing lone digit is dropped.
  std::vector<uint8_t> bytes;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    if (c == ' ') continue;
    // Setting bit 0x20 folds 'A'..'F' to 'a'..'f', so either case gives 10..15; any other
    // non-blank character is not checked before it enters the value.
    const unsigned d = (c >= '0' && c <= '9') ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    value = value * 16 + d;
    // Two digits complete a byte, for example "7B" gives 7 * 16 + 11 = 123.
    if (++digits == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char buffer[4];
  for (uint8_t b : bytes) {
    // Each byte takes "XX " plus the terminator, exactly filling the four-byte buffer.
    std::snprintf(buffer, sizeof(buffer), "%02X ", b);
    text += buffer;
  }
  // Drops the final separator; an empty input gives an empty string.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace vkp::sim::test
