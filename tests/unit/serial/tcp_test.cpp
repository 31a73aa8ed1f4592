// The TCP backend ("tcp://host:port") against a local listening socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PortBackends.h"
#include "ZmKComPort.h"

namespace {

// A listening socket on 127.0.0.1 with a free port; Accept() takes the component's connection.
class Listener {
 public:
  // Binds to port 0 on the loopback address so the system picks a free port, which getsockname
  // then reads. If any step fails, port_ stays 0 and Ok() reports false.
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        listen(fd_, 1) == 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~Listener() {
    CloseListener();
    ClosePeer();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  bool Ok() const { return port_ != 0; }
  // listen allows one pending connection, so the port's Open can connect before Accept is called.
  bool Accept() { return (peer_ = accept(fd_, nullptr, nullptr)) >= 0; }
  // True only if a single send call took the whole vector.
  bool Send(const std::vector<uint8_t>& b) const {
    return send(peer_, b.data(), b.size(), 0) == static_cast<ssize_t>(b.size());
  }
  // Loops until count bytes arrive or the peer closes or fails, and returns what it got, possibly
  // fewer bytes.
  std::vector<uint8_t> Receive(std::size_t count) const {
    std::vector<uint8_t> out(count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = recv(peer_, out.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
  }
  void ClosePeer() {
    // Resets the handle to -1 so the destructor does not close it a second time.
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }
  void CloseListener() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
};

TEST(TcpPort, BytesBothWaysThenGoneWhenThePeerCloses) {
  Listener server;
  ASSERT_TRUE(server.Ok());
  zmk::TzmkComPort port;
  port.SetPortName(server.Url());
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(server.Accept());

  const std::vector<uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  EXPECT_EQ(server.Receive(request.size()), request);

  uint8_t byte = 0;
  EXPECT_FALSE(port.ReadByte(byte));
  // With nothing sent yet, both the immediate read and a 50 ms wait come back empty.
  EXPECT_FALSE(port.WaitInput(50));
  const std::vector<uint8_t> reply = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
  ASSERT_TRUE(server.Send(reply));
  std::vector<uint8_t> got;
  while (got.size() < reply.size() && port.WaitInput(2000) && port.ReadByte(byte)) {
    got.push_back(byte);
  }
  EXPECT_EQ(got, reply);

  ASSERT_TRUE(server.Send({0x99, 0x98}));
  ASSERT_TRUE(port.WaitInput(2000));
  // Drops the two bytes already waiting, so the next read finds nothing.
  port.Purge();
  EXPECT_FALSE(port.ReadByte(byte));

  EXPECT_FALSE(port.IsGone());
  server.ClosePeer();
  // As with the pseudo-terminal, a closed peer wakes the wait, the read fails, and the port then
  // reports gone.
  EXPECT_TRUE(port.WaitInput(2000));
  EXPECT_FALSE(port.ReadByte(byte));
  EXPECT_TRUE(port.IsGone());
  EXPECT_FALSE(port.WriteByte(0x01));
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST(TcpPort, WritesAfterAResetFailWithoutKillingTheProcess) {
  Listener server;
  ASSERT_TRUE(server.Ok());
  zmk::TzmkComPort port;
  port.SetPortName(server.Url());
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(server.Accept());
  server.ClosePeer();
  const std::vector<uint8_t> frame(64, 0x11);
  bool failed = false;
  // The first writes after the peer closes can still succeed, so the loop keeps writing, with
  // short waits, up to 50 times until one fails.
  for (int i = 0; i < 50 && !failed; ++i) {
    failed = !port.WriteBlock(frame.data(), frame.size());
    if (!failed) port.WaitInput(20);
  }
  EXPECT_TRUE(failed);  // SIGPIPE would have ended the test program instead
  EXPECT_TRUE(port.IsGone());
}

TEST(TcpPort, OpenFailures) {
  Listener closed;
  ASSERT_TRUE(closed.Ok());
  const std::string refused = closed.Url();
  closed.CloseListener();
  const std::string names[] = {
      refused,      "tcp://127.0.0.1", "tcp://:502", "tcp://127.0.0.1:0", "tcp://127.0.0.1:70000",
      "tcp://[::1", "tcp://host:50x"};
  for (const std::string& name : names) {
    zmk::TzmkComPort port;
    port.SetPortName(name);
    EXPECT_FALSE(port.Open()) << name;
    EXPECT_FALSE(port.IsOpen()) << name;
  }
}

TEST(TcpPort, SplitHostPort) {
  struct Case {
    const char* address;
    bool ok;
    const char* host;
    const char* port;
  };
  // A bare IPv6 address must be in brackets, which are removed from the host. The port must not be
  // empty, negative or above 65535, and a colon must follow the closing bracket.
  const Case cases[] = {
      {"127.0.0.1:502", true, "127.0.0.1", "502"},
      {"gateway.local:4001", true, "gateway.local", "4001"},
      {"[::1]:502", true, "::1", "502"},
      {"::1:502", false, "", ""},
      {"host", false, "", ""},
      {"host:", false, "", ""},
      {":502", false, "", ""},
      {"host:65536", false, "", ""},
      {"host:-1", false, "", ""},
      {"[::1]502", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string host;
    std::string port;
    ASSERT_EQ(zmk::SplitHostPort(c.address, host, port), c.ok) << c.address;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
