#include "Device.h"

namespace vkp::sim {

void Device::Start(RegisterBank& bank, SteadyClock::time_point) {
  bank.Set(318, 123);  // software version 1.23
}

void Device::Overlay(const RegisterBank&, uint16_t, std::vector<uint16_t>&,
                     SteadyClock::time_point) {}

void Device::AfterWrite(RegisterBank&, uint16_t, uint16_t, SteadyClock::time_point) {}

int64_t Device::ClockOffset(SteadyClock::time_point) const {
  return 0;
}

void Device::SetClockOffset(int64_t, SteadyClock::time_point) {}

void Device::SetNoise(double, uint32_t) {}

}  // namespace vkp::sim
