#include "Connection.h"

#include "Settings.h"

namespace vkp::ops {

uint32_t BaudOfSpeedIndex(int index) {
  return config::SpeedOfIndex(index).value_or(config::kSpeedTable[config::kDefaultComPortSpeed]);
}

}  // namespace vkp::ops
