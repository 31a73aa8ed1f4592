// Frame trace: every frame sent and received, in hex with a millisecond timestamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "zmkModBusProtocol.h"

namespace vkp::cli {

// "12:04:05.123 TX 00 11 C0 2C"; a reply that never started reads "RX (нет ответа)".
std::string TraceLine(const std::string& timestamp, bool sent, const uint8_t* data,
                      std::size_t size);

// Local wall-clock time "HH:MM:SS.mmm".
std::string TimestampNow();

// An observer for TzmkModBusProtocol::SetFrameObserver writing TraceLine()s to `out`.
zmk::TzmkModBusProtocol::FrameObserver MakeTracer(std::ostream& out);

}  // namespace vkp::cli
