// Pictures of the three windows for the documentation, taken on the simulated meter.
#pragma once

#include <QString>

namespace vkp::app {

// Saves main-window.png (after a Read from the port "sim"), calibration.png (during a
// temperature run) and coefficients.png into dir. Returns 0 on success, else prints why and
// returns 1.
int TakeScreenshots(const QString& dir);

}  // namespace vkp::app
