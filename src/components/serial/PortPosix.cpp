// Serial device on POSIX: termios, raw 8N1, non-blocking reads, poll() for waiting.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include "PortBackends.h"

namespace zmk {

namespace {

struct SpeedEntry {
  uint32_t baud;
  speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

bool SpeedCode(uint32_t baud, speed_t& code) {
  // Linear search of kSpeeds; leaves code untouched and returns false when the rate is not listed.
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.baud == baud) {
      code = entry.code;
      return true;
    }
  }
  return false;
}

bool ConfigureLine(int fd, uint32_t baud) {
  speed_t speed;
  termios tio{};
  // The rate is looked up before tcgetattr, so an unlisted rate fails without touching the device.
  // For example, 14400 is not in kSpeeds, so opening at 14400 returns null.
  if (!SpeedCode(baud, speed) || tcgetattr(fd, &tio) != 0) return false;
  // cfmakeraw turns off echo, line editing, signal characters and output processing, so bytes pass
  // unchanged. The lines after it then force 8 data bits, no parity, one stop bit and no RTS/CTS.
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines and CREAD enables the receiver.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  // With software flow control off, 0x11 and 0x13 in binary frames are delivered as data, not
  // taken as XON/XOFF.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 0 and VTIME 0, together with O_NONBLOCK, make read return at once with whatever is
  // queued.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Asks the driver to pass received bytes on at once; drivers that cannot are left as they are.
void TryLowLatency(int fd) {
#if defined(__linux__) && defined(ASYNC_LOW_LATENCY)
  // When TIOCGSERIAL fails, for example on drivers without serial_struct support, the flag is
  // simply not set.
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) == 0) {
    info.flags |= ASYNC_LOW_LATENCY;
    (void)ioctl(fd, TIOCSSERIAL, &info);
  }
#else
  (void)fd;
#endif
}

class PosixPort final : public PortBackend {
 public:
  explicit PosixPort(int fd) : fd_(fd) {}
  ~PosixPort() override { close(fd_); }
  PosixPort(const PosixPort&) = delete;
  PosixPort& operator=(const PosixPort&) = delete;

  bool Write(const uint8_t* data, std::size_t size) override;
  int Read(uint8_t* data, std::size_t size) override;
  bool WaitReadable(uint32_t timeout_ms) override;
  void Purge() override { tcflush(fd_, TCIOFLUSH); }
  bool Gone() const override { return gone_.load(); }

 private:
  // Polls for events; -1 on error, 0 on timeout, else the returned events.
  int PollFor(short events, int timeout_ms) const;
  // A poll error returns -1, and -1 has every bit set, so a failed poll also counts as a hang-up.
  bool HungUp() const { return (PollFor(POLLIN, 0) & (POLLHUP | POLLERR | POLLNVAL)) != 0; }
  void MarkGone() { gone_.store(true); }

  // Owned file descriptor, closed by the destructor.
  int fd_;
  // Latches true and is never cleared; Write, Read and WaitReadable set it and Gone reads it.
  std::atomic<bool> gone_{false};
};

int PosixPort::PollFor(short events, int timeout_ms) const {
  pollfd pfd{fd_, events, 0};
  // The deadline lets an EINTR retry wait only the time that is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int rc = poll(&pfd, 1, timeout_ms);
    if (rc >= 0) return rc == 0 ? 0 : pfd.revents;
    if (errno != EINTR) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // For example, a 1000 ms wait interrupted after 300 ms retries with 700 ms; once past the
    // deadline it retries with 0, a single check.
    timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
}

// Writes the whole frame, waiting for room when the driver's queue is full, then drains it.
bool PosixPort::Write(const uint8_t* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fd_, data + sent, size - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // Waits up to 1 s for room. A timeout fails only this write. A hang-up or error without
      // POLLOUT, or a failed poll, marks the device gone.
      const int revents = PollFor(POLLOUT, 1000);
      if (revents > 0 && (revents & POLLOUT) != 0) continue;
      if (revents != 0) MarkGone();
      return false;
    }
    // These errors mean the device has vanished; any other error fails only this write.
    if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) MarkGone();
    return false;
  }
  // tcdrain returns once the driver has transmitted all queued output, so Write returns only after
  // the frame has left the port.
  while (tcdrain(fd_) != 0) {
    if (errno == EINTR) continue;
    if (errno == EIO || errno == ENXIO) MarkGone();
    return false;
  }
  return true;
}

// Never blocks. EAGAIN is "nothing yet"; EIO, or end of file with a hang-up, is a lost device.
int PosixPort::Read(uint8_t* data, std::size_t size) {
  // Once the device is gone, it is never read again.
  if (gone_.load()) return -1;
  for (;;) {
    const ssize_t n = read(fd_, data, size);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    // Any error other than EAGAIN is taken as a lost device. EAGAIN and end of file (n == 0) go on
    // to the hang-up check.
    if (n < 0 && errno != EAGAIN) break;
    if (!HungUp()) return 0;
    break;
  }
  MarkGone();
  return -1;
}

bool PosixPort::WaitReadable(uint32_t timeout_ms) {
  if (gone_.load()) return true;
  // The clamp to 2^30 keeps the int cast positive; 0xFFFFFFFF would otherwise become -1, which
  // poll treats as an endless wait.
  const int revents = PollFor(POLLIN, static_cast<int>(std::min<uint32_t>(timeout_ms, 1u << 30)));
  // A bare POLLHUP does not mark the device gone here; the Read that follows detects it.
  if (revents < 0 || (revents & (POLLERR | POLLNVAL)) != 0) MarkGone();
  return revents != 0;
}

}  // namespace

std::string PosixDevicePath(const std::string& name) {
  // Only "COM" followed by one to three digits, in upper case, is translated; every other name is
  // used as a path.
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0 ||
      name.find_first_not_of("0123456789", 3) != std::string::npos || name.size() > 6) {
    return name;
  }
  const unsigned long n = std::stoul(name.substr(3));
  // COM1 becomes /dev/ttyS0. COM0 gives an empty path, which OpenDevicePort rejects.
  return n == 0 ? std::string() : "/dev/ttyS" + std::to_string(n - 1);
}

std::unique_ptr<PortBackend> OpenDevicePort(const std::string& name, uint32_t baud) {
  const std::string path = PosixDevicePath(name);
  if (path.empty()) return nullptr;
  // O_NOCTTY keeps the tty from becoming the controlling terminal. O_NONBLOCK keeps open from
  // waiting for carrier and makes reads non-blocking.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // TIOCEXCL keeps other programs out; the lock also holds against privileged ones.
  if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      !ConfigureLine(fd, baud)) {
    // Any failed check closes the descriptor before returning null.
    close(fd);
    return nullptr;
  }
  TryLowLatency(fd);
  // Drops bytes that arrived before the line was configured.
  tcflush(fd, TCIOFLUSH);
  return std::make_unique<PosixPort>(fd);
}

}  // namespace zmk
