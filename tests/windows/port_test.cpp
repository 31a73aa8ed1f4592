// TzmkComPort's Win32 backend on COM ports that Wine maps to simulated meters.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WineHarness.h"
#include "ZmKComPort.h"

namespace zmk::wine {
namespace {

using std::chrono::steady_clock;

// Collects bytes until the line has been quiet for quiet_ms (or limit_ms have passed).
std::vector<uint8_t> ReadBurst(TzmkComPort& port, uint32_t quiet_ms, uint32_t limit_ms) {
  std::vector<uint8_t> bytes;
  const auto limit = steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (steady_clock::now() < limit) {
    uint8_t byte = 0;
    if (port.ReadByte(byte)) {
      bytes.push_back(byte);
      continue;
    }
    if (!port.WaitInput(quiet_ms) && !bytes.empty()) break;
  }
  return bytes;
}

// The reply of the harness's meters to function 17: address, 17, length + 1, length, text, CRC.
void ExpectDevIdReply(const std::vector<uint8_t>& reply) {
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(reply[0], kMeterAddress);
  EXPECT_EQ(reply[1], 17);
  EXPECT_EQ(reply.size(), reply[3] + 6u);
  EXPECT_TRUE(CrcMatches(reply));
}

// A read with nothing queued must come back at once: under Wine an overlapped ReadFile with
// nothing queued stays pending, so a backend that issued one would hang here.
TEST(ComPort, OpenPurgeReadAndClose) {
  VKP_NEED_PORT(com, "METER");
  TzmkComPort port;
  port.SetComPort(static_cast<uint8_t>(com));
  port.SetBaudRate(115200);
  EXPECT_EQ(port.DevicePath(), "\\\\.\\COM" + std::to_string(com));
  ASSERT_TRUE(port.Open());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_FALSE(port.IsGone());

  uint8_t byte = 0;
  const auto start = steady_clock::now();
  for (int i = 0; i < 50; ++i)
    EXPECT_FALSE(port.ReadByte(byte));
  EXPECT_LT(SecondsSince(start), 5.0);

  // A reply left in the input queue is dropped by Purge.
  const std::vector<uint8_t> request = DevIdRequest(kMeterAddress);
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  ASSERT_TRUE(port.WaitInput(3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  port.Purge();
  EXPECT_FALSE(port.ReadByte(byte));
  EXPECT_FALSE(port.WaitInput(200));

  // A single byte goes out; the meter drops it as an incomplete request after the silence
  // that follows, and answers the next request. (A request written byte by byte is not sent:
  // the gaps between the writes can exceed the 3.5-character silence that ends a frame.)
  ASSERT_TRUE(port.WriteByte(0x01));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  ExpectDevIdReply(ReadBurst(port, 200, 5000));

  // Open on an open port opens it again; the port still works.
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  ExpectDevIdReply(ReadBurst(port, 200, 5000));

  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.ReadByte(byte));
  EXPECT_FALSE(port.WriteByte(0x55));
  EXPECT_FALSE(port.WaitInput(10));
  port.Purge();
  port.Close();
  EXPECT_FALSE(port.IsOpen());

  // Close released the device: it opens again.
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  ExpectDevIdReply(ReadBurst(port, 200, 5000));
}

TEST(ComPort, UnmappedPortAndPortZeroFailToOpen) {
  VKP_NEED_PORT(unmapped, "UNMAPPED");
  for (int com : {unmapped, 0}) {
    SCOPED_TRACE(com);
    TzmkComPort port;
    port.SetComPort(static_cast<uint8_t>(com));
    EXPECT_EQ(port.DevicePath(), "\\\\.\\COM" + std::to_string(com));
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(byte));
    EXPECT_FALSE(port.WriteByte(0x55));
  }
}

// Two-digit ports need the "\\.\" form; the meter there has an identifier of its own.
TEST(ComPort, ComPort12OpensCom12) {
  VKP_NEED_PORT(com, "HIGH");
  ASSERT_GE(com, 10) << "the harness should map a two-digit port";
  TzmkComPort port;
  port.SetComPort(static_cast<uint8_t>(com));
  port.SetBaudRate(115200);
  EXPECT_EQ(port.DevicePath(), "\\\\.\\COM" + std::to_string(com));
  ASSERT_TRUE(port.Open());
  const std::vector<uint8_t> request = DevIdRequest(kMeterAddress);
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  const std::vector<uint8_t> reply = ReadBurst(port, 200, 5000);
  ExpectDevIdReply(reply);
  const std::string expected = HarnessText("VKP_WINE_COM_HIGH_ID");
  ASSERT_FALSE(expected.empty());
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(std::string(reply.begin() + 4, reply.end() - 2), expected);
}

TEST(ComPort, WaitInputTimesOutWhenIdleAndWakesOnData) {
  VKP_NEED_PORT(com, "METER");
  TzmkComPort port;
  port.SetComPort(static_cast<uint8_t>(com));
  ASSERT_TRUE(port.Open());
  for (uint32_t timeout : {30u, 300u}) {
    SCOPED_TRACE(timeout);
    const auto start = steady_clock::now();
    EXPECT_FALSE(port.WaitInput(timeout));
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, (timeout - 20) / 1000.0);  // a tick of the system clock early at most
    EXPECT_LT(waited, timeout / 1000.0 + 2.0);
  }
  // Data ends a long wait early.
  const std::vector<uint8_t> request = DevIdRequest(kMeterAddress);
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  const auto start = steady_clock::now();
  EXPECT_TRUE(port.WaitInput(8000));
  EXPECT_LT(SecondsSince(start), 4.0);
  uint8_t byte = 0;
  ASSERT_TRUE(port.ReadByte(byte));
  EXPECT_EQ(byte, kMeterAddress);
  // The rest of the reply, so that it does not reach the next test.
  std::vector<uint8_t> reply = ReadBurst(port, 200, 5000);
  reply.insert(reply.begin(), byte);
  ExpectDevIdReply(reply);
}

struct ThreadEvent {
  bool is_byte;
  uint8_t byte;
  uint32_t tick;
};

// The receive thread on a COM port: an idle line gives timeouts 0, 1, ...; a reply gives its
// bytes with one tick, then one timeout with that tick; ReadByte refuses meanwhile.
TEST(ComPort, ReceiveThreadReportsABurstAndItsPause) {
  VKP_NEED_PORT(com, "METER");
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ThreadEvent> events;
  // Ticks of the timeouts since the last byte.
  auto idle_ticks = [&] {
    std::vector<uint32_t> ticks;
    for (const ThreadEvent& e : events) {
      if (e.is_byte) ticks.clear();
      if (!e.is_byte) ticks.push_back(e.tick);
    }
    return ticks;
  };

  TzmkComPort port;
  port.SetComPort(static_cast<uint8_t>(com));
  port.SetBaudRate(115200);
  port.SetReceiveInThread(true);
  port.SetThreadByteTimeout(50);
  port.SetThreadInterval(10);
  port.SetOnReceiveByte([&](TzmkCustomComPort*, uint8_t byte, uint32_t tick) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back({true, byte, tick});
    changed.notify_all();
  });
  port.SetOnReceiveTimeout([&](TzmkCustomComPort*, uint32_t tick) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back({false, 0, tick});
    changed.notify_all();
  });
  ASSERT_TRUE(port.Open());
  {
    // Bytes still on their way when the port opened may come first; then the line is idle.
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return idle_ticks().size() >= 3; }));
    const std::vector<uint32_t> ticks = idle_ticks();
    EXPECT_EQ(ticks[1], ticks[0] + 1);
    EXPECT_EQ(ticks[2], ticks[1] + 1);
  }

  uint8_t byte = 0;
  EXPECT_FALSE(port.ReadByte(byte));
  std::size_t before = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    before = events.size();
  }
  const std::vector<uint8_t> request = DevIdRequest(kMeterAddress);
  ASSERT_TRUE(port.WriteBlock(request.data(), request.size()));
  std::vector<ThreadEvent> burst;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The burst is complete when a timeout follows at least one byte.
    auto complete = [&] {
      bool seen_byte = false;
      for (std::size_t i = before; i < events.size(); ++i) {
        if (events[i].is_byte) seen_byte = true;
        if (!events[i].is_byte && seen_byte) return true;
      }
      return false;
    };
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), complete));
    // Timeouts of the idle line before the reply came do not belong to the burst.
    std::size_t first = before;
    while (!events[first].is_byte)
      ++first;
    burst.assign(events.begin() + static_cast<std::ptrdiff_t>(first), events.end());
  }
  port.Close();

  std::vector<uint8_t> reply;
  std::size_t i = 0;
  for (; i < burst.size() && burst[i].is_byte; ++i) {
    reply.push_back(burst[i].byte);
    EXPECT_EQ(burst[i].tick, burst[0].tick) << "byte " << i;
  }
  ExpectDevIdReply(reply);
  ASSERT_LT(i, burst.size());
  EXPECT_EQ(burst[i].tick, burst[0].tick);

  // Close has stopped the thread: no more events.
  std::size_t after_close = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    after_close = events.size();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(events.size(), after_close);
}

// Checks the harness itself: with its preload library Wine's WaitCommEvent works on the
// pseudo-terminals, so the tests above run the backend's event wait and not its polling.
TEST(CommEvents, WaitPendsWhileIdleAndEndsOnData) {
  if (HarnessText("VKP_WINE_MODEM_EVENTS") != "1") {
    GTEST_SKIP() << "VKP_WINE_MODEM_EVENTS is not 1: the harness runs without its preload";
  }
  VKP_NEED_PORT(com, "METER");
  const std::string path = "\\\\.\\COM" + std::to_string(com);
  HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));

  OVERLAPPED ov{};
  ov.hEvent = event;
  DWORD mask = 0;
  EXPECT_FALSE(WaitCommEvent(port, &mask, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(event, 200), static_cast<DWORD>(WAIT_TIMEOUT));

  const std::vector<uint8_t> request = DevIdRequest(kMeterAddress);
  OVERLAPPED wov{};
  HANDLE write_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  wov.hEvent = write_event;
  DWORD written = 0;
  if (!WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &written, &wov)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(GetOverlappedResult(port, &wov, &written, TRUE));
  }
  EXPECT_EQ(written, request.size());
  EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD transferred = 0;
  EXPECT_TRUE(GetOverlappedResult(port, &ov, &transferred, FALSE));
  EXPECT_TRUE(mask & EV_RXCHAR);

  CloseHandle(write_event);
  CloseHandle(event);
  CloseHandle(port);
}

}  // namespace
}  // namespace zmk::wine
