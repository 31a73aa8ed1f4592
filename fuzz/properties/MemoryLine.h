// An in-memory line for the serial component: each request written releases the next scripted
// answer; a wait on an empty input releases the one after it at once (a reply that comes late);
// once every answer is consumed the device is gone, so no call waits for a timeout.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vkp::fuzz {

using Bytes = std::vector<uint8_t>;

class MemoryLine {
 public:
  // Installs itself as the serial component's in-process device ("sim..." port names) until
  // destroyed.
  MemoryLine();
  ~MemoryLine();
  MemoryLine(const MemoryLine&) = delete;
  MemoryLine& operator=(const MemoryLine&) = delete;

  void Push(Bytes answer);
  const std::vector<Bytes>& Requests() const;

 private:
  std::shared_ptr<struct LineState> state_;
};

}  // namespace vkp::fuzz
