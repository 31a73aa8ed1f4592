// Cuts the byte stream a link receives into request frames: the length follows from the
// function code, a frame with a bad CRC is skipped, bytes that start no request are passed
// over, and an incomplete request is dropped after a silence on the line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vkp::sim {

class RequestFramer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Result {
    std::vector<std::vector<uint8_t>> frames;  // complete requests with a good CRC
    int bad_crc = 0;
    int garbage = 0;
    int partial_dropped = 0;
  };

  explicit RequestFramer(Clock::duration silence) : silence_(silence) {}
  void SetSilence(Clock::duration silence) { silence_ = silence; }

  Result Push(const uint8_t* data, std::size_t size, Clock::time_point now);
  std::size_t Pending() const { return buffer_.size(); }

 private:
  void Scan(Result& result);

  Clock::duration silence_;
  Clock::time_point last_byte_{};
  std::vector<uint8_t> buffer_;
  bool aligned_ = true;  // the buffer starts where a request may start
};

// The RTU silence between frames: 3.5 characters at baud, at least floor.
RequestFramer::Clock::duration FrameSilence(uint32_t baud, std::chrono::microseconds floor);

}  // namespace vkp::sim
