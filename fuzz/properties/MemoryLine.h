// An in-memory line for the serial component. Each request written releases the next scripted
// answer. A wait on an empty input releases the one after it at once (bytes that come late),
// unless that answer is held for the next request. No wait ever takes time: while the input
// is empty and no answer can come before the next request, the line reads as gone, so a
// master ends its wait at once instead of sleeping through a timeout.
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

  // held: sent only in answer to a request, never as late bytes while the master waits.
  void Push(Bytes answer, bool held);
  const std::vector<Bytes>& Requests() const;

 private:
  std::shared_ptr<struct LineState> state_;
};

}  // namespace vkp::fuzz
