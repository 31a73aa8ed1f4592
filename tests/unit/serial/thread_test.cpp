// The receive thread of TzmkComPort: bursts, ticks, synchronized calls and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ZmKComPort.h"
#include "support/PtyPair.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// One handler call: a byte (is_byte) or a timeout, with its tick and the thread it ran on.
struct Event {
  bool is_byte;
  uint8_t value;
  uint32_t tick;
  std::thread::id thread;
  // Leaves out the thread id, so expected events built by Byte and Timeout compare equal to
  // recorded ones.
  bool operator==(const Event& o) const {
    return is_byte == o.is_byte && value == o.value && tick == o.tick;
  }
};

// Lets gtest print events in failure messages.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << (e.is_byte ? "byte " : "timeout ") << int{e.value} << "@" << e.tick;
}

Event Byte(uint8_t v, uint32_t tick) {
  return {true, v, tick, {}};
}
Event Timeout(uint32_t tick) {
  return {false, 0, tick, {}};
}

// Records the handler calls of a port and lets the test wait for them.
class Recorder {
 public:
  // Both handlers record the id of the thread they run on, which tests compare with the test's own
  // thread.
  void Attach(zmk::TzmkComPort& port) {
    port.SetOnReceiveByte([this](zmk::TzmkCustomComPort*, uint8_t b, uint32_t tick) {
      Add({true, b, tick, std::this_thread::get_id()});
    });
    port.SetOnReceiveTimeout([this](zmk::TzmkCustomComPort*, uint32_t tick) {
      Add({false, 0, tick, std::this_thread::get_id()});
    });
  }
  // Waits until pred(events) holds; false after timeout_ms.
  template <typename Pred>
  bool WaitFor(Pred pred, int timeout_ms = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, milliseconds(timeout_ms), [&] { return pred(events_); });
  }
  bool WaitTimeouts(std::size_t n) {
    return WaitFor([n](const std::vector<Event>& ev) {
      std::size_t count = 0;
      for (const Event& e : ev)
        count += e.is_byte ? 0 : 1;
      return count >= n;
    });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  // Appends under the lock but notifies after releasing it, so woken waiters do not block on the
  // mutex straight away.
  void Add(const Event& e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(e);
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// Uses the receive thread with a 20 ms byte timeout and a 1-second interval, but leaves Open to
// each test so it can change these settings first.
class ThreadPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    port.SetPortName(pty.SlavePath());
    port.SetReceiveInThread(true);
    port.SetThreadByteTimeout(20);
    port.SetThreadInterval(1000);
    recorder.Attach(port);
  }

  PtyPair pty;
  zmk::TzmkComPort port;
  Recorder recorder;
};

// Each burst is sent while the thread pauses after a timeout, so it lands in the next cycle.
TEST_F(ThreadPort, BurstsShareATickClosedByOneTimeout) {
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(recorder.WaitTimeouts(1));
  ASSERT_TRUE(pty.Send({1, 2, 3, 4, 5}));
  ASSERT_TRUE(recorder.WaitTimeouts(2));
  ASSERT_TRUE(pty.Send({11, 12, 13}));
  ASSERT_TRUE(recorder.WaitTimeouts(3));
  port.Close();
  const std::vector<Event> expected = {
      Timeout(0), Byte(1, 1),  Byte(2, 1),  Byte(3, 1),  Byte(4, 1), Byte(5, 1),
      Timeout(1), Byte(11, 2), Byte(12, 2), Byte(13, 2), Timeout(2),
  };
  EXPECT_EQ(recorder.Events(), expected);
}

TEST_F(ThreadPort, HandlersRunOnTheReceiveThreadWithoutNotifier) {
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(pty.Send({7}));
  // With no notifier set, the handlers run on the receive thread and not on the test's thread.
  ASSERT_TRUE(recorder.WaitFor([](const std::vector<Event>& ev) { return !ev.empty(); }));
  port.Close();
  for (const Event& e : recorder.Events())
    EXPECT_NE(e.thread, std::this_thread::get_id()) << e;
}

// The owner's loop: the notifier wakes it, and it runs the queued calls on its own thread.
TEST_F(ThreadPort, NotifierBringsHandlersToTheOwnersThread) {
  std::mutex mutex;
  std::condition_variable cv;
  int notified = 0;
  // The notifier only counts and wakes this loop; the handlers themselves wait for
  // RunPendingCalls.
  port.SetSyncNotifier([&] {
    std::lock_guard<std::mutex> lock(mutex);
    ++notified;
    cv.notify_all();
  });
  port.SetThreadInterval(10);
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(pty.Send({0x21, 0x22}));
  auto burst_closed = [this] {
    const std::vector<Event> ev = recorder.Events();
    std::size_t bytes = 0;
    for (const Event& e : ev)
      bytes += e.is_byte ? 1 : 0;
    // The && keeps back() from running on an empty list, since two bytes mean at least one event
    // exists.
    return bytes == 2 && !ev.back().is_byte;
  };
  const auto deadline = Clock::now() + milliseconds(10000);
  while (Clock::now() < deadline && !burst_closed()) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, milliseconds(50), [&] { return notified > 0; });
    notified = 0;
    // Unlocks before running the calls, so the notifier, which takes the same mutex, is not held
    // up meanwhile.
    lock.unlock();
    port.RunPendingCalls();
  }
  port.Close();
  const std::vector<Event> events = recorder.Events();
  ASSERT_TRUE(burst_closed());
  for (const Event& e : events)
    EXPECT_EQ(e.thread, std::this_thread::get_id()) << e;
  std::vector<uint8_t> bytes;
  for (const Event& e : events) {
    if (e.is_byte) bytes.push_back(e.value);
  }
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x21, 0x22}));
}

// Nobody answers the notifier: Close itself runs the waiting call and the thread can end.
TEST_F(ThreadPort, CloseRunsTheCallTheThreadWaitsFor) {
  std::atomic<int> notified{0};
  port.SetSyncNotifier([&] { ++notified; });
  ASSERT_TRUE(port.Open());
  const auto deadline = Clock::now() + milliseconds(10000);
  while (notified.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(notified.load(), 1);
  std::this_thread::sleep_for(100ms);
  // The count stays at 1: no further cycle starts while the first call is still waiting to be run.
  EXPECT_EQ(notified.load(), 1);  // the thread waits for its call
  EXPECT_TRUE(recorder.Events().empty());
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  const std::vector<Event> events = recorder.Events();
  // Close runs the waiting timeout call on the closing thread.
  ASSERT_EQ(events, std::vector<Event>{Timeout(0)});
  EXPECT_EQ(events[0].thread, std::this_thread::get_id());
  port.RunPendingCalls();  // nothing is left over after Close
  EXPECT_EQ(recorder.Events().size(), 1u);
}

TEST_F(ThreadPort, HandlerMayCloseThePort) {
  port.SetSyncNotifier([] {});
  port.SetOnReceiveTimeout([this](zmk::TzmkCustomComPort* sender, uint32_t) {
    EXPECT_EQ(sender, &port);
    // Closing from inside RunPendingCalls on the owner's thread ends the loop below.
    port.Close();
  });
  ASSERT_TRUE(port.Open());
  const auto deadline = Clock::now() + milliseconds(10000);
  while (port.IsOpen() && Clock::now() < deadline) {
    port.RunPendingCalls();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(ThreadPort, HandlerOnTheReceiveThreadMayAskToClose) {
  std::atomic<int> timeouts{0};
  port.SetThreadInterval(10);
  port.SetOnReceiveTimeout([&](zmk::TzmkCustomComPort* sender, uint32_t) {
    ++timeouts;
    sender->Close();  // cannot wait for its own thread: the thread just stops
  });
  ASSERT_TRUE(port.Open());
  const auto deadline = Clock::now() + milliseconds(10000);
  while (timeouts.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(200ms);
  // With a 10 ms interval, a single timeout after 200 ms shows the thread stopped, while the port
  // itself stays open until it is closed from outside.
  EXPECT_EQ(timeouts.load(), 1);
  EXPECT_TRUE(port.IsOpen());
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(ThreadPort, CloseDoesNotWaitOutTheInterval) {
  port.SetThreadInterval(10000);
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(recorder.WaitTimeouts(1));
  const auto start = Clock::now();
  port.Close();
  // Close wakes the thread instead of waiting out the 10-second pause.
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(), 5000);
}

// A line that never falls silent for a whole byte timeout must not keep Close waiting.
TEST_F(ThreadPort, CloseEndsOnABusyLine) {
  // Bytes arrive every 2 ms, so a one-second byte timeout never elapses on its own.
  port.SetThreadByteTimeout(1000);
  ASSERT_TRUE(port.Open());
  std::atomic<bool> stop{false};
  std::thread talker([&] {
    while (!stop.load()) {
      pty.Send({0xAA, 0x55});
      std::this_thread::sleep_for(2ms);
    }
  });
  // More than 20 events show that the thread is busy receiving before Close is called.
  ASSERT_TRUE(recorder.WaitFor([](const std::vector<Event>& ev) { return ev.size() > 20; }));
  // Close runs on another thread, so the test can still stop the talker and finish even if Close
  // hangs.
  auto closing = std::async(std::launch::async, [this] { port.Close(); });
  const bool closed_while_busy = closing.wait_for(5s) == std::future_status::ready;
  stop = true;
  talker.join();
  closing.get();
  EXPECT_TRUE(closed_while_busy);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(ThreadPort, DestroyingTheComponentStopsTheThread) {
  std::atomic<int> timeouts{0};
  {
    zmk::TzmkComPort owned;
    owned.SetPortName(pty.SlavePath());
    owned.SetReceiveInThread(true);
    owned.SetThreadInterval(10);
    owned.SetOnReceiveTimeout([&](zmk::TzmkCustomComPort*, uint32_t) { ++timeouts; });
    ASSERT_TRUE(owned.Open());
    const auto deadline = Clock::now() + milliseconds(10000);
    while (timeouts.load() < 2 && Clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
  }
  const int after = timeouts.load();
  EXPECT_GE(after, 2);
  std::this_thread::sleep_for(150ms);
  // No further timeouts arrive over about 15 intervals after the component is destroyed.
  EXPECT_EQ(timeouts.load(), after);
}

TEST_F(ThreadPort, GoneDeviceKeepsTheIdleCadence) {
  port.SetThreadInterval(10);
  ASSERT_TRUE(port.Open());
  pty.CloseMaster();
  ASSERT_TRUE(recorder.WaitTimeouts(5));
  port.Close();
  const std::vector<Event> events = recorder.Events();
  // After the device goes away, only timeouts arrive, with ticks 0, 1, 2 and so on in order, one
  // per interval.
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(events[i], Timeout(i));
}

}  // namespace
