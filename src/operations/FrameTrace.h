// Lines of the frame trace: every frame sent and received, in hex with a millisecond timestamp
// (the command-line tool's --trace and the window's "Обмен" panel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vkp::ops {

// "12:04:05.123 TX 00 11 C0 2C"; a reply that never started reads "RX (нет ответа)".
std::string TraceLine(const std::string& timestamp, bool sent, const uint8_t* data,
                      std::size_t size);

// Local wall-clock time "HH:MM:SS.mmm".
std::string TimestampNow();

}  // namespace vkp::ops
