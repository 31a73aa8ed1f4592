// The faults armed on a meter and their effect on one answer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Meter.h"

namespace vkp::sim {

class FaultSet {
 public:
  void Arm(Fault kind, int count, uint32_t param);
  void Clear(Fault kind);
  void ClearAll();
  int Remaining(Fault kind) const;

  // Consumes one request from every armed fault and turns the meter's reply into what goes on
  // the line.
  Answer Apply(std::vector<uint8_t> reply);

 private:
  struct Slot {
    int remaining = 0;
    uint32_t param = 0;
  };
  std::array<Slot, kFaultKinds> slots_{};
};

// Garbage put before an answer: a fixed pattern, so that tests can match it byte for byte.
std::vector<uint8_t> GarbageBytes(std::size_t count);

}  // namespace vkp::sim
