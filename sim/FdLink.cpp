/*
 * Serves a meter over a POSIX descriptor. ServeLink waits on the descriptor, the Wake eventfd and
 * an optional extra descriptor. It feeds the bytes it receives through the framer into
 * HandleBytes, then sends each answer with PacedSend after the turnaround and any fault delay.
 * PacedSend releases bytes no faster than the line rate. The Wake lets another thread end either a
 * blocked poll or a send in progress.
 */
#include "FdLink.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vkp::sim {
namespace {

using std::chrono::nanoseconds;

// How long a send may go without any byte taken before the rest of the answer is dropped.
constexpr auto kStuckWrite = std::chrono::seconds(1);

// Waits until deadline or until wake is signalled (true).
bool WaitUntil(const Wake& wake, SteadyClock::time_point deadline) {
  // The time left is recomputed on each pass, so an EINTR retry does not stretch the deadline. Any
  // other error returns false, just as a timeout does.
  for (;;) {
    const auto left = deadline - SteadyClock::now();
    if (left <= nanoseconds::zero()) return false;
    const auto ns = std::chrono::duration_cast<nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    pollfd pfd{wake.Fd(), POLLIN, 0};
    const int rc = ::ppoll(&pfd, 1, &ts, nullptr);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Bytes written, 0 when the descriptor is full, -1 when it failed.
ssize_t WriteSome(int fd, bool socket, const uint8_t* data, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    const ssize_t n = socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

// Bytes due by now for a transmission that started at start.
std::size_t BytesDue(SteadyClock::time_point start, uint32_t baud, std::size_t total) {
  if (baud == 0) return total;
  const auto elapsed = SteadyClock::now() - start;
  if (elapsed <= nanoseconds::zero()) return 0;
  // At 10 bits per byte the due count is ns × baud / 10^10. Example: 10 ms at 9600 baud gives 10^7
  // × 9600 / 10^10 = 9 bytes. Elapsed time is capped at one hour.
  const int64_t ns = std::min<int64_t>(std::chrono::duration_cast<nanoseconds>(elapsed).count(),
                                       3'600'000'000'000LL);
  const auto due = static_cast<std::size_t>(ns * baud / 10'000'000'000LL);
  return std::min(due, total);
}

}  // namespace

// A failed eventfd leaves fd_ negative, which Ok reports.
Wake::Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wake::~Wake() {
  if (fd_ >= 0) ::close(fd_);
}

// Adds 1 to the eventfd counter; the fd stays readable until Clear reads the counter back to zero.
void Wake::Signal() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof(one));
}

void Wake::Clear() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof(count));
}

std::optional<LinkEnd> PacedSend(int fd, bool socket, const Wake& wake,
                                 const std::vector<uint8_t>& bytes, SteadyClock::time_point start,
                                 uint32_t baud) {
  std::size_t sent = 0;
  auto progress = SteadyClock::now();
  // Writes as many bytes as are due. When the descriptor is full it retries every millisecond
  // while watching the wake. When nothing is due it sleeps until the next byte's time.
  while (sent < bytes.size()) {
    const std::size_t due = BytesDue(start, baud, bytes.size());
    if (due > sent) {
      const ssize_t n = WriteSome(fd, socket, bytes.data() + sent, due - sent);
      if (n < 0) return LinkEnd::kClosed;
      const auto now = SteadyClock::now();
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        // Each byte taken restarts the stuck timer, so only a reader that takes nothing for
        // kStuckWrite loses the answer.
        progress = now;
        continue;
      }
      if (now - progress > kStuckWrite) return std::nullopt;  // nobody reads: drop the rest
      if (WaitUntil(wake, now + std::chrono::milliseconds(1))) return LinkEnd::kStopped;
      continue;
    }
    if (WaitUntil(wake, start + LineTime(baud, sent + 1))) return LinkEnd::kStopped;
  }
  return std::nullopt;
}

LinkEnd ServeLink(Meter& meter, int fd, bool socket, const Wake& wake, int extra_fd) {
  RequestFramer framer(kSilenceFloor);
  uint8_t buffer[512];
  for (;;) {
    pollfd fds[3] = {{fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}, {extra_fd, POLLIN, 0}};
    const int rc = ::poll(fds, extra_fd >= 0 ? 3 : 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return LinkEnd::kClosed;
    }
    // The wake is checked before the data, so a stop wins over input that is waiting.
    if (fds[1].revents) return LinkEnd::kStopped;
    if (extra_fd >= 0 && fds[2].revents) return LinkEnd::kInterrupted;
    if (!fds[0].revents) continue;
    const ssize_t n =
        socket ? ::recv(fd, buffer, sizeof(buffer), 0) : ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return LinkEnd::kClosed;
    // Timing is read again for each chunk, so a baud change applies at once to both the frame
    // silence and the pacing.
    const LineTiming timing = meter.GetLineTiming();
    framer.SetSilence(FrameSilence(timing.baud, kSilenceFloor));
    const auto received = SteadyClock::now();
    for (const Answer& answer :
         HandleBytes(meter, framer, buffer, static_cast<std::size_t>(n), received)) {
      // A drop ends the link at once; answers still waiting from the same chunk are not sent.
      if (answer.drop_link) return LinkEnd::kDropped;
      const auto start = SteadyClock::now() + std::chrono::milliseconds(timing.turnaround_ms) +
                         std::chrono::milliseconds(answer.delay_ms);
      // A set result ends serving; nullopt means the answer was sent or dropped as stuck.
      if (auto end = PacedSend(fd, socket, wake, answer.bytes, start, timing.baud)) return *end;
    }
  }
}

}  // namespace vkp::sim
