// The simulated meter inside the program: the port name "sim" (or "sim:<anything>") opens a
// link to it. The meter outlives the link, so its registers persist across Open and Close.
#pragma once

#include <cstdint>
#include <memory>

#include "Meter.h"
#include "ZmKComPort.h"

namespace vkp::sim {

// Registers the in-process device factory of the serial component for this meter.
void InstallInProcessMeter(std::shared_ptr<Meter> meter);
// Removes the factory; ports named "sim" no longer open.
void UninstallInProcessMeter();

// One link to the meter as the serial component sees it. Unpaced unless the meter's
// LineTiming asks for pacing.
std::unique_ptr<zmk::PortBackend> OpenInProcessLink(std::shared_ptr<Meter> meter, uint32_t baud);

}  // namespace vkp::sim
