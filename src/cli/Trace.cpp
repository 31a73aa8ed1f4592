/*
 * Turns each sent or received frame into one timestamped line, flushed at once.
 */
#include "Trace.h"

namespace vkp::cli {

zmk::TzmkModBusProtocol::FrameObserver MakeTracer(std::ostream& out) {
  return [&out](bool sent, const uint8_t* data, std::size_t size) {
    out << TraceLine(TimestampNow(), sent, data, size) << '\n' << std::flush;
  };
}

}  // namespace vkp::cli
