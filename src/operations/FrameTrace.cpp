/*
 * Formats lines of the frame trace. TimestampNow gives the local wall-clock time to the
 * millisecond. TraceLine puts a direction after that timestamp and then each frame byte as two
 * upper-case hex digits.
 */
#include "FrameTrace.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vkp::ops {

std::string TraceLine(const std::string& timestamp, bool sent, const uint8_t* data,
                      std::size_t size) {
  std::string line = timestamp + (sent ? " TX" : " RX");
  // An empty frame stands for a reply that never started, so it gets the no-reply text and no
  // bytes.
  if (size == 0) return line + " (нет ответа)";
  for (std::size_t i = 0; i < size; ++i) {
    char hex[4];
    // Four chars hold the blank, two hex digits of a uint8_t and the terminator.
    std::snprintf(hex, sizeof hex, " %02X", data[i]);
    line += hex;
  }
  return line;
}

std::string TimestampNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder modulo one second keeps 0..999; 1234.567 s since the epoch gives 567.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                  std::chrono::seconds(1);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms.count()));
  return buf;
}

}  // namespace vkp::ops
