/*
 * Serves the meter over TCP. A nonblocking IPv4 listening socket is opened, and one thread waits
 * for a client and hands it to ServeLink. The Wake descriptor is shared by Stop and the thread,
 * and signalling it ends the wait. listen_fd is passed to ServeLink, and a kInterrupted end makes
 * the thread accept the pending connection in place of the current one. Stop does nothing unless
 * Start launched the thread; it then signals, joins and closes the listening socket in that order.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "FdLink.h"
#include "Servers.h"

namespace vkp::sim {
namespace {

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

int Listen(const std::string& address, uint16_t port, std::string* error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    if (error) *error = "not an IPv4 address: " + address;
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = ErrnoText("socket");
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(fd, 4) != 0) {
    if (error) *error = ErrnoText("cannot listen on " + address + ":" + std::to_string(port));
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t BoundPort(int fd) {
  sockaddr_in addr{};
  socklen_t size = sizeof(addr);
  // With port 0 the kernel picks a port, and getsockname reports it; 0 if that call fails.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
  return ntohs(addr.sin_port);
}

int Accept(int listen_fd) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  return fd;
}

}  // namespace

struct TcpServer::Impl {
  std::shared_ptr<Meter> meter;
  int listen_fd = -1;
  uint16_t port = 0;
  Wake wake;
  std::thread thread;

  bool WaitForClient(int& client);
  void Run();
};

// Waits for a connection; false when stopped.
bool TcpServer::Impl::WaitForClient(int& client) {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    // A poll interrupted by a signal just loops.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    // The wake descriptor is checked first, so a stop wins even when a client is also waiting.
    if (fds[1].revents) return false;
    if (fds[0].revents && (client = Accept(listen_fd)) >= 0) return true;
  }
}

void TcpServer::Impl::Run() {
  int client = -1;
  if (!WaitForClient(client)) return;
  for (;;) {
    const LinkEnd end = ServeLink(*meter, client, true, wake, listen_fd);
    if (end == LinkEnd::kInterrupted) {
      const int next = Accept(listen_fd);  // a new connection replaces the current one
      // If the accept fails, the current client is kept and served again.
      if (next < 0) continue;
      ::close(client);
      client = next;
      continue;
    }
    ::close(client);
    client = -1;
    // Any other end closes the client; kStopped or a stop while waiting ends the thread.
    if (end == LinkEnd::kStopped || !WaitForClient(client)) return;
  }
}

TcpServer::TcpServer(std::shared_ptr<Meter> meter) : impl_(std::make_unique<Impl>()) {
  impl_->meter = std::move(meter);
}

TcpServer::~TcpServer() {
  Stop();
}

bool TcpServer::Start(uint16_t port, const std::string& bind_address, std::string* error) {
  if (impl_->thread.joinable()) {
    if (error) *error = "already started";
    return false;
  }
  if (!impl_->meter || !impl_->wake.Ok()) {
    if (error) *error = "no meter or no wake descriptor";
    return false;
  }
  // Cleared before the thread starts, so a signal left from an earlier Stop does not end the new
  // run at once.
  impl_->wake.Clear();
  impl_->listen_fd = Listen(bind_address, port, error);
  if (impl_->listen_fd < 0) return false;
  impl_->port = BoundPort(impl_->listen_fd);
  // The thread keeps a raw Impl pointer; the destructor's Stop joins it before impl_ is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
  return true;
}

void TcpServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->wake.Signal();
  impl_->thread.join();
  ::close(impl_->listen_fd);
  impl_->listen_fd = -1;
}

uint16_t TcpServer::Port() const {
  return impl_->port;
}

}  // namespace vkp::sim
