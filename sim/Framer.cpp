/*
 * Push appends the received bytes and Scan cuts complete requests off the front of the buffer. A
 * byte that cannot start a valid request is skipped one at a time. Each call reports its frames
 * and counts of bad CRCs, garbage and dropped partial requests. The aligned_ flag limits the
 * counting, so a run of skipped bytes is counted once.
 */
#include "Framer.h"

#include <algorithm>

#include "Rtu.h"

namespace vkp::sim {

RequestFramer::Result RequestFramer::Push(const uint8_t* data, std::size_t size,
                                          Clock::time_point now) {
  Result result;
  // A gap longer than the silence throws away what is left, counting it as dropped only if it
  // began where a request could start. A Push of size 0 can flush the buffer this way.
  if (now - last_byte_ > silence_) {
    if (!buffer_.empty() && aligned_) ++result.partial_dropped;
    buffer_.clear();
    aligned_ = true;
  }
  if (size == 0) return result;
  buffer_.insert(buffer_.end(), data, data + size);
  last_byte_ = now;
  Scan(result);
  return result;
}

void RequestFramer::Scan(Result& result) {
  std::size_t start = 0;
  while (start < buffer_.size()) {
    const uint8_t* p = buffer_.data() + start;
    const std::size_t avail = buffer_.size() - start;
    const int length = rtu::RequestLength(p, avail);
    // A length of 0 or a frame not yet complete waits for more bytes; the remaining bytes stay for
    // the next Push.
    if (length == 0 || (length > 0 && avail < static_cast<std::size_t>(length))) break;
    if (length > 0 && rtu::CrcOk(p, static_cast<std::size_t>(length))) {
      result.frames.emplace_back(p, p + length);
      start += static_cast<std::size_t>(length);
      aligned_ = true;
      continue;
    }
    // A negative length counts as garbage and a bad CRC as bad_crc, but only for the first byte
    // after a frame boundary.
    if (aligned_) ++(length < 0 ? result.garbage : result.bad_crc);
    aligned_ = false;
    ++start;  // look for a request starting at the next byte
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
}

RequestFramer::Clock::duration FrameSilence(uint32_t baud, std::chrono::microseconds floor) {
  if (baud == 0) return floor;
  // At 9600 baud this is 35,000,000 / 9600 = 3645 µs; the floor applies when it is larger.
  const auto chars = std::chrono::microseconds(35'000'000LL / baud);  // 3.5 x 10 bits
  return std::max<RequestFramer::Clock::duration>(chars, floor);
}

}  // namespace vkp::sim
