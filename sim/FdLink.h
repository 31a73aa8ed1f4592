// Serving a meter over a POSIX descriptor (pseudo-terminal master or TCP connection):
// framing of requests and paced transmission of answers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Meter.h"
#include "Pacing.h"

namespace vkp::sim {

// An eventfd that wakes a link thread.
class Wake {
 public:
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Signal();
  void Clear();  // takes back every Signal

 private:
  int fd_ = -1;
};

enum class LinkEnd {
  kStopped,      // the wake fd was signalled
  kClosed,       // the peer went away or the descriptor failed
  kDropped,      // the meter dropped the link (fault)
  kInterrupted,  // extra_fd became readable
};

// Answers requests arriving on fd until one of the LinkEnd events. extra_fd < 0: none.
LinkEnd ServeLink(Meter& meter, int fd, bool socket, const Wake& wake, int extra_fd);

// Sends bytes so that byte i leaves at start + LineTime(baud, i + 1); baud 0 sends at start.
// nullopt once sent (bytes a stuck reader does not take within a second are dropped);
// kStopped when woken, kClosed when the descriptor fails.
std::optional<LinkEnd> PacedSend(int fd, bool socket, const Wake& wake,
                                 const std::vector<uint8_t>& bytes, SteadyClock::time_point start,
                                 uint32_t baud);

}  // namespace vkp::sim
