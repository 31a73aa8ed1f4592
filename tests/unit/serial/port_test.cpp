// TzmkComPort in polled mode against a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "PortBackends.h"
#include "ZmKComPort.h"
#include "support/PtyPair.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whole milliseconds elapsed on the steady clock, truncated.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

struct ClampCase {
  bool interval;  // ThreadInterval, else ThreadByteTimeout
  uint32_t set;
  uint32_t expected;
};

TEST(ComPortProperties, SettersClamp) {
  // ThreadInterval is kept within 10 to 10000 and ThreadByteTimeout within 10 to 1000; for
  // example, 5 becomes 10, 20000 becomes 10000, 0 becomes 10 and 5000 becomes 1000.
  const ClampCase cases[] = {
      {true, 5, 10},  {true, 10, 10},  {true, 250, 250}, {true, 10000, 10000}, {true, 20000, 10000},
      {false, 0, 10}, {false, 10, 10}, {false, 77, 77},  {false, 1000, 1000},  {false, 5000, 1000},
  };
  for (const ClampCase& c : cases) {
    zmk::TzmkComPort port;
    if (c.interval) {
      port.SetThreadInterval(c.set);
      EXPECT_EQ(port.ThreadInterval(), c.expected) << "ThreadInterval " << c.set;
    } else {
      port.SetThreadByteTimeout(c.set);
      EXPECT_EQ(port.ThreadByteTimeout(), c.expected) << "ThreadByteTimeout " << c.set;
    }
  }
}

TEST(ComPortProperties, Defaults) {
  zmk::TzmkComPort port;
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Version(), "v1.00");
  EXPECT_EQ(port.ComPort(), 1);
  EXPECT_EQ(port.BaudRate(), 9600u);
  EXPECT_EQ(port.ThreadInterval(), 100u);
  EXPECT_EQ(port.ThreadByteTimeout(), 10u);
  EXPECT_FALSE(port.ReceiveInThread());
}

TEST(ComPortProperties, DevicePath) {
  struct Case {
    uint8_t com;
    const char* name;
    const char* expected;
  };
  // With an empty name the path is "COM" followed by the number in decimal, including 0 and 255;
  // any non-empty name is used as given.
  const Case cases[] = {
      {12, "", "COM12"},
      {1, "", "COM1"},
      {0, "", "COM0"},
      {255, "", "COM255"},
      {12, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {3, "sim", "sim"},
  };
  for (const Case& c : cases) {
    zmk::TzmkComPort port;
    port.SetComPort(c.com);
    port.SetPortName(c.name);
    EXPECT_EQ(port.DevicePath(), c.expected) << int{c.com} << " '" << c.name << "'";
  }
}

TEST(ComPortProperties, ComNamesMapToTtyS) {
  // Only "COM" followed by a number of 1 or more maps to /dev/ttyS with that number minus one.
  // COM0 gives an empty path, and names without digits or in lower case pass through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "/dev/ttyS0"}, {"COM12", "/dev/ttyS11"},
      {"COM0", ""},           {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM", "COM"},         {"COMx", "COMx"},
      {"com3", "com3"},
  };
  for (const auto& [name, path] : cases)
    EXPECT_EQ(zmk::PosixDevicePath(name), path) << name;
}

TEST(ComPortOpen, FailuresLeaveThePortClosed) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  struct Case {
    const char* what;
    std::string name;
    uint8_t com;
    uint32_t baud;
  };
  // Each case fails at a different point: no such file, COM0's empty path, a device that is not a
  // terminal, a speed the terminal rejects, and "sim" with no factory installed.
  const Case cases[] = {
      {"missing device", "/nonexistent/ttyX", 1, 9600},
      {"COM0", "", 0, 9600},
      {"not a terminal", "/dev/null", 1, 9600},
      {"unknown speed", pty.SlavePath(), 1, 12345},
      {"sim without a factory", "sim", 1, 9600},
  };
  for (const Case& c : cases) {
    zmk::TzmkComPort port;
    port.SetPortName(c.name);
    port.SetComPort(c.com);
    port.SetBaudRate(c.baud);
    EXPECT_FALSE(port.Open()) << c.what;
    EXPECT_FALSE(port.IsOpen()) << c.what;
    // Close on a port that never opened must still leave it closed, and every I/O call must then
    // return false.
    port.Close();
    EXPECT_FALSE(port.IsOpen()) << c.what;
    uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(byte)) << c.what;
    EXPECT_FALSE(port.WriteByte(0x55)) << c.what;
    EXPECT_FALSE(port.WaitInput(10)) << c.what;
    EXPECT_FALSE(port.IsGone()) << c.what;
  }
}

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    port.SetPortName(pty.SlavePath());
    port.SetBaudRate(115200);
    ASSERT_TRUE(port.Open());
  }

  // Collects up to count bytes, stopping early after 2 seconds of silence or a failed read, so a
  // missing byte shows up as a shorter vector instead of a hang.
  std::vector<uint8_t> ReadQueued(std::size_t count) {
    std::vector<uint8_t> out;
    uint8_t byte = 0;
    while (out.size() < count && port.WaitInput(2000) && port.ReadByte(byte))
      out.push_back(byte);
    return out;
  }

  PtyPair pty;
  zmk::TzmkComPort port;
};

TEST_F(PtyPort, WriteBlockArrivesExactly) {
  // All 256 byte values, followed by 0x0A, must arrive unchanged and in order.
  std::vector<uint8_t> frame(256);
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(port.WriteBlock(frame.data(), frame.size()));
  ASSERT_TRUE(port.WriteByte(0x0A));
  frame.push_back(0x0A);
  // Asks for one byte more than was sent, so any extra byte would show up as a mismatch.
  EXPECT_EQ(pty.Receive(frame.size() + 1, 2000), frame);
}

TEST_F(PtyPort, ReadByteIsImmediateAndKeepsOrder) {
  uint8_t byte = 0xEE;
  const auto start = Clock::now();
  EXPECT_FALSE(port.ReadByte(byte));
  // With nothing queued, ReadByte returns at once instead of waiting.
  EXPECT_LT(ElapsedMs(start), 500);

  const std::vector<uint8_t> sent = {0x01, 0x03, 0x0D, 0x0A, 0x00, 0xFF, 0x11, 0x13};
  ASSERT_TRUE(pty.Send(sent));
  EXPECT_EQ(ReadQueued(sent.size()), sent);
  EXPECT_FALSE(port.ReadByte(byte));
}

TEST_F(PtyPort, WaitInputEndsWhenAByteArrives) {
  // The writer sends after 100 ms, so WaitInput must return well before its 10-second limit.
  auto writer = std::async(std::launch::async, [this] {
    std::this_thread::sleep_for(milliseconds(100));
    return pty.Send({0x42});
  });
  const auto start = Clock::now();
  EXPECT_TRUE(port.WaitInput(10000));
  EXPECT_LT(ElapsedMs(start), 5000);
  EXPECT_TRUE(writer.get());
  uint8_t byte = 0;
  EXPECT_TRUE(port.ReadByte(byte));
  EXPECT_EQ(byte, 0x42);
}

TEST_F(PtyPort, WaitInputTimesOutOnSilence) {
  const auto start = Clock::now();
  EXPECT_FALSE(port.WaitInput(200));
  const long elapsed = ElapsedMs(start);
  // The wait lasts about the timeout; the lower bound of 150 ms allows for a coarse timer.
  EXPECT_GE(elapsed, 150);
  EXPECT_LT(elapsed, 5000);
  EXPECT_FALSE(port.IsGone());
}

TEST_F(PtyPort, PurgeDropsQueuedInput) {
  ASSERT_TRUE(pty.Send({0x01, 0x02, 0x03}));
  ASSERT_TRUE(port.WaitInput(2000));
  // Drops the three queued bytes, but bytes sent afterwards still arrive.
  port.Purge();
  uint8_t byte = 0;
  EXPECT_FALSE(port.ReadByte(byte));
  ASSERT_TRUE(pty.Send({0x04}));
  EXPECT_EQ(ReadQueued(1), std::vector<uint8_t>{0x04});
}

TEST_F(PtyPort, ReceiveInThreadRefusesReadsWithoutTouchingThePort) {
  ASSERT_TRUE(pty.Send({0x5A}));
  ASSERT_TRUE(port.WaitInput(2000));
  port.SetReceiveInThread(true);  // after Open: no thread runs
  uint8_t byte = 0;
  EXPECT_FALSE(port.ReadByte(byte));
  EXPECT_FALSE(port.WaitInput(10));
  port.SetReceiveInThread(false);
  EXPECT_TRUE(port.ReadByte(byte));  // the byte was left in the queue
  EXPECT_EQ(byte, 0x5A);
}

TEST_F(PtyPort, OtherEndClosedMeansGone) {
  EXPECT_FALSE(port.IsGone());
  pty.CloseMaster();
  // When the other end closes, the wait ends because the port is readable, yet the read fails and
  // the port then reports gone.
  EXPECT_TRUE(port.WaitInput(2000));
  uint8_t byte = 0;
  EXPECT_FALSE(port.ReadByte(byte));
  EXPECT_TRUE(port.IsGone());
  EXPECT_FALSE(port.WriteByte(0x01));
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.IsGone());
}

TEST_F(PtyPort, SecondOpenerIsRefusedWhileOpen) {
  zmk::TzmkComPort other;
  other.SetPortName(pty.SlavePath());
  // A second open of the same device is refused while the first holds it, and succeeds once that
  // one closes.
  EXPECT_FALSE(other.Open());
  port.Close();
  EXPECT_TRUE(other.Open());
}

TEST_F(PtyPort, OpenAgainReopensWithCurrentSettings) {
  port.SetBaudRate(12345);
  // Open on an already open port reopens it with the current settings.
  EXPECT_FALSE(port.Open());  // the new speed is refused, and the old handle is released
  EXPECT_FALSE(port.IsOpen());
  port.SetBaudRate(9600);
  ASSERT_TRUE(port.Open());
  // A second Open on a port that is already open also succeeds, and input still arrives
  // afterwards.
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(pty.Send({0x77}));
  EXPECT_EQ(ReadQueued(1), std::vector<uint8_t>{0x77});
}

}  // namespace
