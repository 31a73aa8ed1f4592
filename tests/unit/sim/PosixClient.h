// The client end of a test: a pseudo-terminal or socket opened with plain POSIX calls.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vkp::sim::test {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Opens a terminal raw, as a serial program would.
inline int OpenTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

inline bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct Received {
  std::vector<uint8_t> bytes;
  std::chrono::steady_clock::time_point first{};
  std::chrono::steady_clock::time_point last{};
  bool closed = false;  // end of file, hang-up or error
};

// Reads until `want` bytes have come, the peer closes, or `idle_ms` pass without a byte.
inline Received ReadReply(int fd, std::size_t want, int idle_ms) {
  Received r;
  while (r.bytes.size() < want) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, idle_ms) <= 0) break;
    uint8_t buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) {
      r.closed = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (r.bytes.empty()) r.first = now;
    r.last = now;
    r.bytes.insert(r.bytes.end(), buffer, buffer + n);
  }
  return r;
}

}  // namespace vkp::sim::test
