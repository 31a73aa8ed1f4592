/*
 * Computes how long bytes take on the line and feeds received bytes through the framer to the
 * meter. Framing events are passed to the meter's counters, and each complete frame is handled in
 * order.
 */
#include "Pacing.h"

namespace vkp::sim {

using std::chrono::nanoseconds;

nanoseconds LineTime(uint32_t baud, std::size_t bytes) {
  if (baud == 0) return nanoseconds::zero();
  // Ten bits per byte, in nanoseconds: 8 bytes at 9600 baud take 80e9 / 9600 ≈ 8.33 ms. A baud of
  // 0 means unpaced.
  return nanoseconds(static_cast<int64_t>(bytes) * 10'000'000'000LL / baud);
}

std::vector<Answer> HandleBytes(Meter& meter, RequestFramer& framer, const uint8_t* data,
                                std::size_t size, SteadyClock::time_point now) {
  const RequestFramer::Result result = framer.Push(data, size, now);
  for (int i = 0; i < result.bad_crc; ++i)
    meter.CountBadCrc();
  for (int i = 0; i < result.garbage; ++i)
    meter.CountGarbage();
  for (int i = 0; i < result.partial_dropped; ++i)
    meter.CountPartialDropped();
  std::vector<Answer> answers;
  for (const auto& frame : result.frames) {
    Answer answer = meter.Handle(frame.data(), frame.size());
    const bool drop = answer.drop_link;
    // Silent answers, such as those to other addresses or bad frames, are left out. Frames after a
    // drop are not handled, because the link is about to close.
    if (drop || !answer.bytes.empty()) answers.push_back(std::move(answer));
    if (drop) break;
  }
  return answers;
}

}  // namespace vkp::sim
