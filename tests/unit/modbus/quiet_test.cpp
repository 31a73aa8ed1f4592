// The quiet line between a failed or retried transaction and the next request.
#include <chrono>

#include "LinkFixture.h"
#include "zmkModBusProtocol.h"

namespace zmk::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Quiet : public LinkFixture<TzmkModBusProtocol> {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // A failed attempt owes 100 + 10 + 100 + 10 = 220 ms of quiet after its request and
    // 110 ms after the last byte.
    master.SetPacketTimeout(100);
    master.SetByteTimeout(100);
    master.SetFrameObserver([this](bool sent, const uint8_t* data, std::size_t size) {
      frames.emplace_back(sent, Bytes(data, data + size));
      times.push_back(Clock::now());
    });
  }

  Bytes ReadOne(uint16_t reg) {
    uint8_t d[2] = {0x55, 0x55};
    EXPECT_TRUE(master.ReadRegisters(reg, 1, d, sizeof d));
    return Bytes(d, d + 2);
  }

  std::vector<std::pair<bool, Bytes>> frames;
  std::vector<Clock::time_point> times;
};

TEST_F(Quiet, RetryWaitsForSilenceAndDiscardsWhatArrives) {
  // Bytes that come after the first attempt's window but before the quiet is over would be
  // taken as the retry's reply if the retry went out at once.
  const Bytes stray = WithCrc({1, 3, 2, 0xBA, 0xD0});
  const Bytes good = WithCrc({1, 3, 2, 0x12, 0x34});
  link.Push({Answer{stray, 165, 0, false}, Answer{good, 0, 0, false}});
  EXPECT_EQ(ReadOne(0), Hex("12 34"));
  const Bytes request = Hex("01 03 00 00 00 01 84 0A");
  const std::vector<std::pair<bool, Bytes>> expected = {
      {true, request}, {false, stray}, {true, request}, {false, good}};
  EXPECT_EQ(frames, expected);
  ASSERT_EQ(times.size(), 4u);
  // The stray bytes start 165 ms after the request; the line is then quiet for 110 ms.
  EXPECT_GE(times[2] - times[0], milliseconds(270));
}

TEST_F(Quiet, RetriedTransactionDrainsTheLineBeforeTheNextRequest) {
  // Every request is answered 275 ms late: the first request's answer comes inside the retry's
  // window (sent after 220 ms of quiet), the retry's own answer 275 ms after the retry. That
  // one must not become the reply to register 1: a quiet of 220 ms alone would send the next
  // request just in time to take it.
  RegisterDevice device;
  device.regs = {{0, 0xAAAA}, {1, 0xBBBB}};
  link.Push({Reply({1, 3, 2, 0xAA, 0xAA}, 275), Reply({1, 3, 2, 0xAA, 0xAA}, 275)});
  link.SetResponder([&](const Bytes& q) { return device(q); });
  EXPECT_EQ(ReadOne(0), Hex("AA AA"));
  EXPECT_EQ(ReadOne(1), Hex("BB BB"));
  EXPECT_EQ(Sent(), 3u);
}

TEST_F(Quiet, FirstAttemptSuccessOwesNoWait) {
  master.SetPacketTimeout(2000);  // any quiet would last over two seconds
  RegisterDevice device;
  device.regs = {{0, 0x0102}, {1, 0x0304}};
  link.SetResponder([&](const Bytes& q) { return device(q); });
  const auto start = Clock::now();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadOne(0), Hex("01 02"));
    EXPECT_EQ(ReadOne(1), Hex("03 04"));
  }
  EXPECT_LT(Clock::now() - start, milliseconds(1500));
}

TEST_F(Quiet, FailedTransactionMakesTheNextOneWait) {
  master.SetRepeatCount(1);
  link.Push({Reply({1, 3, 2, 0xBA, 0xD0}, 150), Reply({1, 3, 2, 0x12, 0x34})});
  uint8_t d[2] = {0x55, 0x55};
  EXPECT_FALSE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPortRead);
  EXPECT_EQ(ReadOne(0), Hex("12 34"));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1].second, WithCrc({1, 3, 2, 0xBA, 0xD0}));  // discarded before the request
  EXPECT_TRUE(frames[2].first);
}

}  // namespace
}  // namespace zmk::test
