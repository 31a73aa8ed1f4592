// Line timing and request handling shared by every link of the simulated meter.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Framer.h"
#include "Meter.h"

namespace vkp::sim {

// The smallest silence that ends a request on any link.
inline constexpr std::chrono::microseconds kSilenceFloor{2000};

// Time from the start of transmission until `bytes` bytes have left the line (10 bits each).
std::chrono::nanoseconds LineTime(uint32_t baud, std::size_t bytes);

// Passes the framer's events to the meter's counters and the frames to Handle; returns the
// answers that put something on the line or drop it.
std::vector<Answer> HandleBytes(Meter& meter, RequestFramer& framer, const uint8_t* data,
                                std::size_t size, SteadyClock::time_point now);

}  // namespace vkp::sim
