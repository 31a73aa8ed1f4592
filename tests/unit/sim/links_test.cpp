// The pseudo-terminal and TCP links of the simulated meter, driven from plain POSIX clients.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "PosixClient.h"
#include "Servers.h"
#include "SimTestUtil.h"
#include "support/TempDir.h"

namespace vkp::sim {
namespace {

using std::chrono::milliseconds;
using test::Hex;
using test::ToHex;

constexpr const char* kRequest = "00 03 01 CC 00 02 04 19";
constexpr const char* kReply = "00 03 04 12 34 56 78 91 C7";

// Registers 460 and 461 hold 0x1234 and 0x5678; 115200 bit/s with no turnaround and no pacing
// keeps the answers quick.
std::shared_ptr<Meter> FastMeter() {
  auto meter = std::make_shared<Meter>();
  meter->WriteRegisters(460, {0x1234, 0x5678});
  meter->SetLineTiming(LineTiming{115200, 0, false});
  return meter;
}

// The reply must reach reply_size bytes within 2000 ms; whatever arrived is returned as hex for
// comparison.
std::string Ask(int fd, const char* request, std::size_t reply_size) {
  if (!test::WriteAll(fd, Hex(request))) return "write failed";
  return ToHex(test::ReadReply(fd, reply_size, 2000).bytes);
}

// Start places a symlink at link pointing to the terminal whose name Path() returns.
TEST(PtyLink, AnswersOnTheTerminalAndKeepsASymlinkToIt) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string link = dir.File("meter");
  auto meter = FastMeter();
  PtyServer server(meter);
  std::string error;
  ASSERT_TRUE(server.Start(link, &error)) << error;
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), server.Path());

  // Each client closes its end at the end of the loop body, and the second round opens the
  // terminal again.
  for (int round = 0; round < 2; ++round) {  // a client may come and go
    test::Fd client(test::OpenTerminal(link));
    ASSERT_GE(client.Get(), 0);
    EXPECT_EQ(Ask(client.Get(), kRequest, 9), kReply);
  }
  EXPECT_EQ(meter->GetCounters().fn3, 2u);
  server.Stop();
  // symlink_status looks at the link itself, so a dangling link would still count as existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// An existing regular file at the link path must make Start fail and stay untouched.
TEST(PtyLink, RefusesToReplaceAFileThatIsNoSymlink) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string file = dir.File("precious");
  { test::Fd fd(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); }
  PtyServer server(FastMeter());
  std::string error;
  EXPECT_FALSE(server.Start(file, &error));
  EXPECT_NE(error.find("not a symlink"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(PtyLink, PartialRequestAndGarbageDoNotDerailTheNextRequest) {
  auto meter = FastMeter();
  PtyServer server(meter);
  ASSERT_TRUE(server.Start());
  test::Fd client(test::OpenTerminal(server.Path()));
  ASSERT_GE(client.Get(), 0);
  ASSERT_TRUE(test::WriteAll(client.Get(), Hex("00 03 01 CC")));
  // Four bytes of a request get no answer within 100 ms; that wait also ends the partial request
  // by silence.
  EXPECT_TRUE(test::ReadReply(client.Get(), 1, 100).bytes.empty());
  EXPECT_EQ(Ask(client.Get(), kRequest, 9), kReply);
  // Three garbage bytes before a full request: the request is still answered and the run counts as
  // one garbage event.
  EXPECT_EQ(Ask(client.Get(), "FF 00 AA 00 03 01 CC 00 02 04 19", 9), kReply);
  const Counters c = meter->GetCounters();
  EXPECT_EQ(c.partial_dropped, 1u);
  EXPECT_EQ(c.garbage, 1u);
  EXPECT_EQ(c.fn3, 2u);
}

TEST(PtyLink, DroppedLinkHangsUpAndComesBackOnAFreshTerminal) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string link = dir.File("meter");
  auto meter = FastMeter();
  PtyServer server(meter);
  std::mutex mutex;
  std::condition_variable changed;
  std::string new_path;
  // The listener gets each new terminal path; the mutex guards new_path, and the condition
  // variable wakes the wait below.
  server.SetPathListener([&](const std::string& path) {
    std::lock_guard lock(mutex);
    new_path = path;
    changed.notify_all();
  });
  ASSERT_TRUE(server.Start(link));
  test::Fd client(test::OpenTerminal(link));
  ASSERT_GE(client.Get(), 0);

  meter->ArmFault(Fault::kDropLink, 1);
  ASSERT_TRUE(test::WriteAll(client.Get(), Hex(kRequest)));
  // A dropped link shows as a hangup: no reply bytes and the client end reported closed.
  const test::Received r = test::ReadReply(client.Get(), 9, 2000);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(r.closed);

  std::unique_lock lock(mutex);
  // Waits up to 5 s for the server to announce the fresh terminal after the drop.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !new_path.empty(); }));
  EXPECT_EQ(new_path, server.Path());
  // The symlink now points to the new terminal, so clients that open the link name reach it.
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), new_path);
  test::Fd again(test::OpenTerminal(link));
  ASSERT_GE(again.Get(), 0);
  EXPECT_EQ(Ask(again.Get(), kRequest, 9), kReply);
}

TEST(PtyLink, AnswerTakesAtLeastItsLineTimeAndTheTurnaround) {
  auto meter = FastMeter();
  meter->SetLineTiming(LineTiming{9600, 0, false});
  PtyServer server(meter);
  ASSERT_TRUE(server.Start());
  test::Fd client(test::OpenTerminal(server.Path()));
  ASSERT_GE(client.Get(), 0);

  // 96 registers: 197 bytes, 205 ms at 9600 bit/s.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::WriteAll(client.Get(), Hex("00 03 00 00 00 60 44 33")));
  const test::Received r = test::ReadReply(client.Get(), 197, 2000);
  ASSERT_EQ(r.bytes.size(), 197u);
  // Both bounds sit a little under 205 ms; last - first shows the bytes spread over the line time
  // instead of arriving in one burst.
  EXPECT_GE(r.last - sent, milliseconds(195));
  EXPECT_GE(r.last - r.first, milliseconds(190));

  meter->SetLineTiming(LineTiming{115200, 150, false});
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::WriteAll(client.Get(), Hex(kRequest)));
  const test::Received t = test::ReadReply(client.Get(), 9, 2000);
  ASSERT_EQ(ToHex(t.bytes), kReply);
  // With 150 ms of turnaround the first byte comes at least that long after the write, even at the
  // fast rate.
  EXPECT_GE(t.first - again, milliseconds(150));
}

// Returns a connected loopback socket, or -1 when the connection fails.
int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(TcpLink, AnswersDropsAndTakesTheNextConnection) {
  auto meter = FastMeter();
  TcpServer server(meter);
  std::string error;
  // Port 0 lets the system pick a free port, which Port() then reports.
  ASSERT_TRUE(server.Start(0, "127.0.0.1", &error)) << error;
  ASSERT_NE(server.Port(), 0);

  test::Fd first(Connect(server.Port()));
  ASSERT_GE(first.Get(), 0);
  EXPECT_EQ(Ask(first.Get(), kRequest, 9), kReply);

  meter->ArmFault(Fault::kDropLink, 1);
  ASSERT_TRUE(test::WriteAll(first.Get(), Hex(kRequest)));
  // The request that trips the drop still counts as a function 3 request, and the server closes
  // the connection instead of answering.
  EXPECT_TRUE(test::ReadReply(first.Get(), 9, 2000).closed);

  test::Fd second(Connect(server.Port()));
  ASSERT_GE(second.Get(), 0);
  EXPECT_EQ(Ask(second.Get(), kRequest, 9), kReply);
  // A new connection takes over, and the server closes the one before it.
  test::Fd third(Connect(server.Port()));  // replaces the second
  ASSERT_GE(third.Get(), 0);
  EXPECT_EQ(Ask(third.Get(), kRequest, 9), kReply);
  EXPECT_TRUE(test::ReadReply(second.Get(), 1, 2000).closed);
  // Four: the first answer, the dropped request, the second and the third.
  EXPECT_EQ(meter->GetCounters().fn3, 4u);
}

TEST(TcpLink, RefusesABadBindAddress) {
  TcpServer server(FastMeter());
  std::string error;
  // An address that cannot be parsed makes Start fail with a message.
  EXPECT_FALSE(server.Start(0, "localhost:x", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vkp::sim
