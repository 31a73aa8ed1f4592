// RTU over TCP through a serial-to-Ethernet gateway: "tcp://host:port".
#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include "PortBackends.h"

namespace zmk {

namespace {

// Applies to each resolved address separately.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kWriteStallMs = 3000;

#ifdef _WIN32
using Socket = SOCKET;
using PollFd = WSAPOLLFD;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
// WSAPoll is the Winsock counterpart of poll.
int PollSockets(PollFd* fds, int timeout_ms) {
  return WSAPoll(fds, 1, timeout_ms);
}
void CloseSocket(Socket s) {
  closesocket(s);
}
int LastSocketError() {
  return WSAGetLastError();
}
bool WouldBlock(int err) {
  return err == WSAEWOULDBLOCK || err == WSAEINPROGRESS;
}
bool Interrupted(int err) {
  return err == WSAEINTR;
}
bool SetNonBlocking(Socket s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
bool StartSockets() {
  // The static local is initialised once, even with several threads calling; a failed start is
  // remembered and never retried.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
#else
using Socket = int;
using PollFd = pollfd;
constexpr Socket kNoSocket = -1;
#ifdef MSG_NOSIGNAL
// MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
int PollSockets(PollFd* fds, int timeout_ms) {
  return poll(fds, 1, timeout_ms);
}
void CloseSocket(Socket s) {
  close(s);
}
int LastSocketError() {
  return errno;
}
// EINPROGRESS is included because a non-blocking connect reports it.
bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS;
}
bool Interrupted(int err) {
  return err == EINTR;
}
bool SetNonBlocking(Socket s) {
  const int flags = fcntl(s, F_GETFL, 0);
  return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
bool StartSockets() {
  return true;
}
#endif

// Polls one socket; -1 on error, 0 on timeout, else the returned events.
int PollSocket(Socket s, short events, int timeout_ms) {
  PollFd pfd{};
  pfd.fd = s;
  pfd.events = events;
  // The deadline lets an EINTR retry wait only the time that is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int rc = PollSockets(&pfd, timeout_ms);
    if (rc >= 0) return rc == 0 ? 0 : pfd.revents;
    if (!Interrupted(LastSocketError())) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
}

class TcpPort final : public PortBackend {
 public:
  explicit TcpPort(Socket s) : socket_(s) {}
  ~TcpPort() override { CloseSocket(socket_); }
  TcpPort(const TcpPort&) = delete;
  TcpPort& operator=(const TcpPort&) = delete;

  bool Write(const uint8_t* data, std::size_t size) override;
  int Read(uint8_t* data, std::size_t size) override;
  bool WaitReadable(uint32_t timeout_ms) override;
  void Purge() override;
  bool Gone() const override { return gone_.load(); }

 private:
  Socket socket_;
  std::atomic<bool> gone_{false};
};

bool TcpPort::Write(const uint8_t* data, std::size_t size) {
  std::size_t sent = 0;
  // The loop also ends when a failure has set gone_.
  while (sent < size && !gone_.load()) {
    // send takes an int length on Winsock, so each call sends at most INT_MAX bytes.
    const int chunk = static_cast<int>(std::min<std::size_t>(size - sent, INT_MAX));
    const auto n = send(socket_, reinterpret_cast<const char*>(data + sent), chunk, kSendFlags);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int err = LastSocketError();
    if (n < 0 && Interrupted(err)) continue;
    if (n < 0 && WouldBlock(err)) {
      // A stall longer than kWriteStallMs fails only this write and leaves the connection usable.
      const int revents = PollSocket(socket_, POLLOUT, kWriteStallMs);
      if (revents > 0 && (revents & POLLOUT) != 0) continue;
      if (revents == 0) return false;
    }
    // This is reached on a zero return, any other error, a failed poll, or events without POLLOUT.
    // Each of these marks the connection gone and ends the loop.
    gone_.store(true);
  }
  return sent == size;
}

// Never blocks: an orderly close or a reset by the peer marks the connection gone.
int TcpPort::Read(uint8_t* data, std::size_t size) {
  if (gone_.load()) return -1;
  const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  for (;;) {
    // recv returns 0 on an orderly close. That falls through, like a reset, to mark the connection
    // gone.
    const auto n = recv(socket_, reinterpret_cast<char*>(data), chunk, 0);
    if (n > 0) return static_cast<int>(n);
    const int err = LastSocketError();
    if (n < 0 && Interrupted(err)) continue;
    if (n < 0 && WouldBlock(err)) return 0;
    gone_.store(true);
    return -1;
  }
}

bool TcpPort::WaitReadable(uint32_t timeout_ms) {
  if (gone_.load()) return true;
  const int revents =
      PollSocket(socket_, POLLIN, static_cast<int>(std::min<uint32_t>(timeout_ms, 1u << 30)));
  // A bare POLLHUP does not mark the connection gone here; the Read that follows sees the close.
  if (revents < 0 || (revents & (POLLERR | POLLNVAL)) != 0) gone_.store(true);
  // Any event counts, including a poll failure of -1, so the caller's next Read finds out what
  // happened.
  return revents != 0;
}

// Drops whatever has arrived; sent bytes are already on their way.
void TcpPort::Purge() {
  uint8_t buffer[256];
  // Reads until Read returns 0 (nothing queued) or -1; a closed peer ends with -1 and a gone
  // connection.
  while (Read(buffer, sizeof buffer) > 0) {
  }
}

Socket ConnectWithTimeout(const addrinfo* ai) {
  Socket s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
  if (s == kNoSocket) return kNoSocket;
  // Non-blocking mode lets connect be bounded by a timeout and stays on for the non-blocking Read
  // and Write.
  bool ok = SetNonBlocking(s);
  if (ok && connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
    // For a pending connect, writability means the attempt has finished; SO_ERROR then gives the
    // result, for example a refused connection.
    ok = WouldBlock(LastSocketError()) && PollSocket(s, POLLOUT, kConnectTimeoutMs) > 0;
    int error = 0;
    socklen_t len = sizeof error;
    ok = ok && getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) == 0 &&
         error == 0;
  }
  if (!ok) {
    CloseSocket(s);
    return kNoSocket;
  }
  const int one = 1;
  // TCP_NODELAY sends small frames at once instead of batching them; failure is ignored.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
#ifdef SO_NOSIGPIPE
  // SO_NOSIGPIPE keeps SIGPIPE away where MSG_NOSIGNAL is not defined.
  setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return s;
}

}  // namespace

std::unique_ptr<PortBackend> OpenTcpPort(const std::string& address) {
  std::string host;
  std::string port;
  // Returns null when the address does not split into a host and a port, or when sockets cannot be
  // started.
  if (!SplitHostPort(address, host, port) || !StartSockets()) return nullptr;
  addrinfo hints{};
  // AF_UNSPEC accepts both IPv4 and IPv6 results.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return nullptr;
  Socket s = kNoSocket;
  // Tries the resolved addresses in order and stops at the first that connects.
  for (const addrinfo* ai = list; ai != nullptr && s == kNoSocket; ai = ai->ai_next) {
    s = ConnectWithTimeout(ai);
  }
  // The list is freed whether or not a connection succeeded.
  freeaddrinfo(list);
  if (s == kNoSocket) return nullptr;
  // The TcpPort takes ownership of the socket and closes it when destroyed.
  return std::make_unique<TcpPort>(s);
}

}  // namespace zmk
