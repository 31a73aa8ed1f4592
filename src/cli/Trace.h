// Frame trace: every frame sent and received, in hex with a millisecond timestamp.
#pragma once

#include <ostream>

#include "FrameTrace.h"
#include "zmkModBusProtocol.h"

namespace vkp::cli {

using ops::TimestampNow;
using ops::TraceLine;

// An observer for TzmkModBusProtocol::SetFrameObserver writing TraceLine()s to `out`.
zmk::TzmkModBusProtocol::FrameObserver MakeTracer(std::ostream& out);

}  // namespace vkp::cli
