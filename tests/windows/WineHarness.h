// The COM ports that scripts/test-windows maps to simulated meters on pseudo-terminals, each
// announced in an environment variable VKP_WINE_COM_<ROLE> = port number. Outside that
// harness the variables are missing and the tests that need a port skip.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZmkUtils.h"

namespace zmk::wine {

// The port number announced for role, or 0.
inline int HarnessPort(const char* role) {
  const char* value = std::getenv((std::string("VKP_WINE_COM_") + role).c_str());
  if (value == nullptr) return 0;
  const int port = std::atoi(value);
  return port > 0 && port <= 255 ? port : 0;
}

inline std::string HarnessText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Declares `int var` with the port of role, or skips the test.
#define VKP_NEED_PORT(var, role)                                                          \
  const int var = ::zmk::wine::HarnessPort(role);                                         \
  if (var == 0) {                                                                         \
    GTEST_SKIP() << "VKP_WINE_COM_" role " is not set: run through scripts/test-windows"; \
  }

// Every meter of the harness answers at this address.
inline constexpr uint8_t kMeterAddress = 1;

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Function 17 request to address.
inline std::vector<uint8_t> DevIdRequest(uint8_t address) {
  std::vector<uint8_t> frame = {address, 17};
  const uint16_t crc = Crc16(0xFFFF, frame.data(), 2);
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// True when frame ends with the CRC of the bytes before it.
inline bool CrcMatches(const std::vector<uint8_t>& frame) {
  if (frame.size() < 3) return false;
  const std::size_t n = frame.size() - 2;
  const uint16_t crc = Crc16(0xFFFF, frame.data(), static_cast<int>(n));
  return frame[n] == (crc & 0xFF) && frame[n + 1] == (crc >> 8);
}

}  // namespace zmk::wine
