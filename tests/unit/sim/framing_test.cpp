// Cutting a received byte stream into requests: length by function, CRC, garbage, silence.
#include <gtest/gtest.h>

#include "Framer.h"
#include "SimTestUtil.h"

namespace vkp::sim {
namespace {

using test::Hex;
using test::ToHex;
using Clock = RequestFramer::Clock;
using std::chrono::milliseconds;

// Complete frames the framer must pass on unchanged: kRead is 8 bytes, kWrite 13 and kIdent 4,
// each ending in its two CRC bytes.
constexpr const char* kRead = "01 03 00 00 00 01 84 0A";
constexpr const char* kWrite = "00 10 04 6B 00 02 04 00 12 D6 87 3C 0F";
constexpr const char* kIdent = "01 11 C0 2C";

class FramingTest : public ::testing::Test {
 protected:
  // Times are offsets from t0_, so a test sets the gaps between chunks exactly instead of
  // sleeping.
  RequestFramer::Result Feed(const std::vector<uint8_t>& bytes, milliseconds at) {
    return framer_.Push(bytes.data(), bytes.size(), t0_ + at);
  }
  // Hex text makes a mismatch readable and lets frames be compared with the constants directly.
  static std::vector<std::string> Frames(const RequestFramer::Result& r) {
    std::vector<std::string> out;
    for (const auto& f : r.frames)
      out.push_back(ToHex(f));
    return out;
  }
  // The 4 ms silence is the threshold the partial-request test straddles with its 3 ms and 5 ms
  // gaps.
  RequestFramer framer_{milliseconds(4)};
  Clock::time_point t0_ = Clock::now();
};

TEST_F(FramingTest, LengthFollowsTheFunctionCodeWhicheverWayTheBytesArrive) {
  for (const char* request : {kRead, kWrite, kIdent}) {
    const auto bytes = Hex(request);
    // Every split point is tried, 7 + 12 + 3 = 22 rounds in all, and the first piece alone must
    // never make a frame, because the length the function code implies is not yet reached.
    for (std::ptrdiff_t split = 1; split < std::ssize(bytes); ++split) {
      const auto first = Feed({bytes.begin(), bytes.begin() + split}, milliseconds(0));
      EXPECT_TRUE(first.frames.empty()) << request << " split " << split;
      const auto rest = Feed({bytes.begin() + split, bytes.end()}, milliseconds(1));
      EXPECT_EQ(Frames(rest), std::vector<std::string>{request}) << "split " << split;
      // Moving the base 100 ms on puts a long silence before the next round; the second piece, at
      // 1 ms, stays inside the 4 ms silence.
      t0_ += milliseconds(100);
    }
  }
  EXPECT_EQ(framer_.Pending(), 0u);
}

// With no silence between them, the three frames can only be told apart by the length each
// function code implies.
TEST_F(FramingTest, SeveralRequestsInOneChunk) {
  auto bytes = Hex(kRead);
  for (const char* more : {kWrite, kIdent}) {
    const auto b = Hex(more);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  EXPECT_EQ(Frames(Feed(bytes, milliseconds(0))),
            (std::vector<std::string>{kRead, kWrite, kIdent}));
}

// The five leading bytes count as one garbage event, not five.
TEST_F(FramingTest, GarbageBeforeARequestIsPassedOver) {
  auto bytes = Hex("FF 00 AA 55 07");
  const auto request = Hex(kRead);
  bytes.insert(bytes.end(), request.begin(), request.end());
  const auto r = Feed(bytes, milliseconds(0));
  EXPECT_EQ(Frames(r), std::vector<std::string>{kRead});
  EXPECT_EQ(r.garbage, 1);
  EXPECT_EQ(r.bad_crc, 0);
}

// Only the last CRC byte differs from kRead; the framer counts it and emits nothing, and the next
// request still frames.
TEST_F(FramingTest, BadCrcRequestIsSkippedAndTheNextOneAnswered) {
  const auto bad = Feed(Hex("01 03 00 00 00 01 84 0B"), milliseconds(0));
  EXPECT_TRUE(bad.frames.empty());
  EXPECT_EQ(bad.bad_crc, 1);
  const auto next = Feed(Hex(kIdent), milliseconds(50));
  EXPECT_EQ(Frames(next), std::vector<std::string>{kIdent});
}

TEST_F(FramingTest, PartialRequestIsDroppedAfterSilenceButNotBefore) {
  const auto head = Hex("01 03 00 00");
  Feed(head, milliseconds(0));
  // 3 ms is within the 4 ms silence: the bytes continue the request.
  EXPECT_EQ(Frames(Feed(Hex("00 01 84 0A"), milliseconds(3))), std::vector<std::string>{kRead});

  // At 15 ms the 5 ms gap exceeds the silence, so the stale head is dropped and kRead starts a
  // fresh frame instead of being appended to it.
  Feed(head, milliseconds(10));
  const auto after = Feed(Hex(kRead), milliseconds(15));  // 5 ms of silence
  EXPECT_EQ(after.partial_dropped, 1);
  EXPECT_EQ(Frames(after), std::vector<std::string>{kRead});
}

TEST(FrameSilence, IsThreeAndAHalfCharactersWithAFloor) {
  using std::chrono::microseconds;
  // 3.5 characters of 10 bits at 9600 bit/s is 35/9600 s, 3645 µs after truncation; at 115200
  // bit/s it is about 304 µs, below the 2000 µs floor, and a rate of 0 also gives the floor.
  EXPECT_EQ(FrameSilence(9600, microseconds(2000)), microseconds(3645));
  EXPECT_EQ(FrameSilence(115200, microseconds(2000)), microseconds(2000));
  EXPECT_EQ(FrameSilence(0, microseconds(2000)), microseconds(2000));
}

}  // namespace
}  // namespace vkp::sim
