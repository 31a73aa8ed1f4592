// Outcome codes, attempts on the line, purges, waits.
#include <chrono>
#include <functional>

#include "LinkFixture.h"
#include "zmkModBusProtocol.h"

namespace zmk::test {
namespace {

using Master = LinkFixture<TzmkModBusProtocol>;

enum class Op { kRead, kWrite, kDevId };

// requests counts frames the device recorded; failing_writes refusals come before them.
struct OutcomeCase {
  const char* what;
  Op op;
  std::vector<Answer> script;
  bool result;
  uint32_t code;
  std::size_t requests;
  int failing_writes = 0;
};

// Two registers into a four-byte buffer. GetDevID returns nothing, so its success is read from
// LastError.
bool Perform(TzmkModBusProtocol& m, Op op) {
  uint8_t data[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  std::string id;
  switch (op) {
    case Op::kRead:
      return m.ReadRegisters(0, 2, data, sizeof data);
    case Op::kWrite:
      return m.WriteRegisters(0, 2, data);
    case Op::kDevId:
      m.GetDevID(id);
      return m.LastError() == kErrOk;
  }
  return false;
}

std::vector<Answer> Times(const Answer& a, int n) {
  return std::vector<Answer>(n, a);
}

// The fixture allows three attempts, so a case that never succeeds sends three requests, except
// when the device goes away or the port refuses writes.
TEST_F(Master, OutcomeCodesAndAttempts) {
  const Answer good_read = Reply({1, 3, 4, 1, 2, 3, 4});
  // A complete frame whose CRC bytes are replaced by 00 00.
  const Answer bad_crc = Raw(Hex("01 03 04 01 02 03 04 00 00"));
  // 0x83 is function 3 with the exception bit set; the case expects kErrPacketSize, not a separate
  // code.
  const Answer exception = Reply({1, 0x83, 2});
  // The three write-failure cases show the final code comes from the last attempt: three refusals
  // give kErrPortWrite, while one refusal followed by a silent attempt gives kErrPortRead and
  // records two requests.
  const OutcomeCase cases[] = {
      {"silent", Op::kRead, {}, false, kErrPortRead, 3},
      {"silent write", Op::kWrite, {}, false, kErrPortRead, 3},
      {"silent identifier", Op::kDevId, {}, false, kErrPortRead, 3},
      {"silent then good", Op::kRead, {Silence(), good_read}, true, kErrOk, 2},
      {"partial reply", Op::kRead, {Raw(Hex("01 03 04")), Raw(Hex("01"))}, false, kErrPortRead, 3},
      {"partial write reply",
       Op::kWrite,
       {Raw(Hex("01 10 00")), Raw(Hex("01 10 00 00"))},
       false,
       kErrPortRead,
       3},
      {"damaged crc", Op::kRead, Times(bad_crc, 3), false, kErrCrc, 3},
      {"damaged crc then good", Op::kRead, {bad_crc, good_read}, true, kErrOk, 2},
      {"garbage then good", Op::kRead, {Raw(Hex("FF FF FF FF FF")), good_read}, true, kErrOk, 2},
      {"exception reply", Op::kRead, Times(exception, 3), false, kErrPacketSize, 3},
      {"write exception", Op::kWrite, Times(Reply({1, 0x90, 2}), 3), false, kErrPacketSize, 3},
      {"reply of another function", Op::kRead, Times(Reply({1, 16, 0, 0, 0, 2}), 3), false,
       kErrPacketSize, 3},
      {"good write", Op::kWrite, {Reply({1, 16, 0, 0, 0, 2})}, true, kErrOk, 1},
      {"gone on read", Op::kRead, {GoneOnRequest()}, false, kErrPortUnavailable, 1},
      {"gone on write", Op::kWrite, {GoneOnRequest()}, false, kErrPortUnavailable, 1},
      {"gone on identifier", Op::kDevId, {GoneOnRequest()}, false, kErrPortUnavailable, 1},
      {"gone after a crc error",
       Op::kRead,
       {bad_crc, GoneOnRequest()},
       false,
       kErrPortUnavailable,
       2},
      // A reply must answer the request: its address, its register count, its echo.
      {"byte count of one register", Op::kRead, Times(Reply({1, 3, 2, 1, 2}), 3), false,
       kErrPacketSize, 3},
      {"byte count of three registers", Op::kRead, Times(Reply({1, 3, 6, 1, 2, 3, 4, 5, 6}), 3),
       false, kErrPacketSize, 3},
      {"short reply then good", Op::kRead, {Reply({1, 3, 2, 1, 2}), good_read}, true, kErrOk, 2},
      {"read reply from another address", Op::kRead, Times(Reply({2, 3, 4, 1, 2, 3, 4}), 3), false,
       kErrPacketSize, 3},
      {"other address then good",
       Op::kRead,
       {Reply({2, 3, 4, 1, 2, 3, 4}), good_read},
       true,
       kErrOk,
       2},
      {"write echo of another start", Op::kWrite, Times(Reply({1, 16, 0, 1, 0, 2}), 3), false,
       kErrPacketSize, 3},
      {"write echo of another count", Op::kWrite, Times(Reply({1, 16, 0, 0, 0, 1}), 3), false,
       kErrPacketSize, 3},
      {"write reply from another address", Op::kWrite, Times(Reply({2, 16, 0, 0, 0, 2}), 3), false,
       kErrPacketSize, 3},
      {"identifier from another address", Op::kDevId, Times(Reply({2, 17, 0, 1, 'X'}), 3), false,
       kErrPacketSize, 3},
      // A request that never left gets no reply collected; the next attempt follows.
      {"write to the port fails", Op::kRead, {}, false, kErrPortWrite, 0, 3},
      {"write fails, then good", Op::kRead, {good_read}, true, kErrOk, 1, 1},
      {"write fails, then silence", Op::kWrite, {}, false, kErrPortRead, 2, 1},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A freshly opened port makes the factory clear gone and any leftover input from the previous
    // case.
    TzmkComPort fresh;
    fresh.SetPortName("sim:scripted");
    ASSERT_TRUE(fresh.Open());
    master.SetComPort(&fresh);
    for (const Answer& a : c.script)
      link.Push(a);
    // Also called with 0, which cancels any refusals left over from an earlier case.
    link.FailWrites(c.failing_writes);
    const std::size_t before = Sent();
    EXPECT_EQ(Perform(master, c.op), c.result);
    EXPECT_EQ(master.LastError(), c.code);
    // Sent counts across all cases, so only the difference belongs to this one.
    EXPECT_EQ(Sent() - before, c.requests);
  }
}

// Only the first four bytes receive data; the bytes past two registers keep 55 55.
TEST_F(Master, ReadCopiesTheReplyData) {
  link.Push(Reply({1, 3, 4, 0xDE, 0xAD, 0xBE, 0xEF}));
  uint8_t d[6] = {0, 0, 0, 0, 0x55, 0x55};
  ASSERT_TRUE(master.ReadRegisters(0, 2, d, sizeof d));
  EXPECT_EQ(Bytes(d, d + 6), Hex("DE AD BE EF 55 55"));
}

// A read of zero registers with no buffer is accepted. A one-register read answered with byte
// count 0 must end as soon as five bytes are in: with 2000 ms timeouts, any wait for more bytes
// would take over a second.
TEST_F(Master, ByteCountZeroIsCompleteAfterFiveBytes) {
  link.Push(Reply({1, 3, 0}));
  EXPECT_TRUE(master.ReadRegisters(0, 0, nullptr, 0));
  master.SetRepeatCount(1);
  master.SetPacketTimeout(2000);
  master.SetByteTimeout(2000);
  link.Push(Reply({1, 3, 0}));
  uint8_t d[2] = {0x55, 0x55};
  // Complete after five bytes (no wait for more), then refused: one register was asked.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(Bytes(d, d + 2), Hex("55 55"));
  EXPECT_EQ(Sent(), 2u);
}

TEST_F(Master, DestinationTooSmallIsRefusedBeforeSending) {
  uint8_t d[4] = {0x55, 0x55, 0x55, 0x55};
  // Two registers need four bytes, but only three are offered.
  EXPECT_FALSE(master.ReadRegisters(0, 2, d, 3));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_FALSE(master.ReadRegisters(0, 1, nullptr, 0));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(Sent(), 0u);
  EXPECT_EQ(Bytes(d, d + 4), Hex("55 55 55 55"));
}

TEST_F(Master, AddressZeroAcceptsTheMetersOwnAddress) {
  // At address 0, replies from the meter's own address 5 are accepted for functions 3, 16 and 17.
  master.SetNetAddr(0);
  link.Push({Reply({5, 3, 2, 0x12, 0x34}), Reply({5, 16, 0, 0, 0, 2}), Reply({5, 17, 0, 1, 'V'})});
  uint8_t d[4] = {0, 0, 0x55, 0x55};
  EXPECT_TRUE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_EQ(Bytes(d, d + 4), Hex("12 34 55 55"));
  // Writes the first two registers from d, that is, 12 34 55 55 after the read.
  EXPECT_TRUE(master.WriteRegisters(0, 2, d));
  std::string id;
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(id, "V");
  EXPECT_EQ(Sent(), 3u);
}

TEST_F(Master, FailedReadLeavesDestinationAlone) {
  // The data bytes are whole but the CRC is damaged, and with one attempt the read fails.
  link.Push({Raw(Hex("01 03 04 01 02 03 04 00 00"))});
  master.SetRepeatCount(1);
  uint8_t d[4] = {0x55, 0x55, 0x55, 0x55};
  EXPECT_FALSE(master.ReadRegisters(0, 2, d, sizeof d));
  EXPECT_EQ(Bytes(d, d + 4), Hex("55 55 55 55"));
}

TEST_F(Master, RequestsBeyondTheFrameLimitsAreRefused) {
  uint8_t big[2 * 200] = {};
  // The test expects 128 registers to be too many for one read and 124 too many for one write; 123
  // fits one frame.
  EXPECT_FALSE(master.ReadRegisters(0, 128, big, sizeof big));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_FALSE(master.WriteRegisters(0, 124, big));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  // A zero count and a null source are refused as well, all before any traffic.
  EXPECT_FALSE(master.WriteRegisters(0, 0, big));
  EXPECT_FALSE(master.WriteRegisters(0, 1, nullptr));
  EXPECT_EQ(Sent(), 0u);
}

// The silent read leaves kErrPortRead. With writing off, the write must return true, clear the
// error, and send nothing, so one request remains.
TEST_F(Master, WriteWithWritingOffSucceedsSilently) {
  link.Push(Silence());
  uint8_t d[2];
  master.SetRepeatCount(1);
  master.ReadRegisters(0, 1, d, sizeof d);
  ASSERT_EQ(master.LastError(), kErrPortRead);
  master.SetEWrite(false);
  const uint8_t s[2] = {1, 2};
  EXPECT_TRUE(master.WriteRegisters(0, 1, s));
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(Sent(), 1u);
}

// The link is present only to record any traffic. Without a port, register operations report
// kErrPortWrite, GetDevID reports kErrPortUnavailable and keeps the string, and nothing reaches
// the device.
TEST(MasterWithoutPort, RegisterOperationsFailWithCode1) {
  ScriptedLink link;
  TzmkModBusProtocol m;
  m.SetEWrite(true);
  uint8_t d[2] = {0x55, 0x55};
  EXPECT_FALSE(m.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_EQ(m.LastError(), kErrPortWrite);
  EXPECT_FALSE(m.WriteRegisters(0, 1, d));
  EXPECT_EQ(m.LastError(), kErrPortWrite);
  std::string id = "kept";
  m.GetDevID(id);
  EXPECT_EQ(m.LastError(), kErrPortUnavailable);
  EXPECT_EQ(id, "kept");
  EXPECT_TRUE(link.Requests().empty());
}

// Two attempts with a 3000 ms timeout must end well under 1.5 s: a write that never left must not
// be followed by a wait for a reply.
TEST_F(Master, ClosedPortFailsItsWritesWithCode1AndCollectsNothing) {
  port.Close();
  master.SetRepeatCount(2);
  master.SetPacketTimeout(3000);
  uint8_t d[2];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(master.LastError(), kErrPortWrite);
  EXPECT_EQ(Sent(), 0u);
}

TEST_F(Master, PurgeBeforeEverySend) {
  uint8_t d[2];
  master.ReadRegisters(0, 1, d, sizeof d);
  // Three silent attempts, each preceded by a purge.
  EXPECT_EQ(link.Events(), "PWPWPW");
}

TEST_F(Master, StaleInputIsDroppedBeforeTheRequest) {
  // These bytes are due at once, so the purge before the request drops them and the scripted reply
  // is the one read.
  link.QueueInput(WithCrc({1, 3, 2, 0xBE, 0xEF}));
  link.Push(Reply({1, 3, 2, 0x12, 0x34}));
  uint8_t d[2];
  ASSERT_TRUE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_EQ(Bytes(d, d + 2), Hex("12 34"));
}

// After the device goes away, the second read sends nothing and reports the port unavailable.
TEST_F(Master, GonePortEndsLaterOperationsWithoutTraffic) {
  link.Push(GoneOnRequest());
  uint8_t d[2];
  EXPECT_FALSE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_FALSE(master.ReadRegisters(0, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(Sent(), 1u);
}

// Wall time of f in seconds on the steady clock.
double SecondsFor(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct WaitCase {
  const char* what;
  Answer answer;
  uint32_t code;
};

// Packet timeout 200 and byte timeout 100. A first byte at 120 ms is in time and one at 400 ms is
// not; gaps of 50 ms pass, but a gap of 250 ms exceeds the byte timeout.
TEST_F(Master, FirstByteAndInterByteWaits) {
  master.SetPacketTimeout(200);
  master.SetByteTimeout(100);
  master.SetRepeatCount(1);
  const Bytes frame = {1, 3, 2, 0x12, 0x34};
  const WaitCase cases[] = {
      {"first byte inside PacketTimeout", Reply(frame, 120), kErrOk},
      {"first byte after PacketTimeout", Reply(frame, 400), kErrPortRead},
      {"bytes inside ByteTimeout", Reply(frame, 0, 50), kErrOk},
      {"a gap beyond ByteTimeout", Reply(frame, 0, 250), kErrPortRead},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    TzmkComPort fresh;  // a new device: no bytes left over from the case before
    fresh.SetPortName("sim:scripted");
    ASSERT_TRUE(fresh.Open());
    master.SetComPort(&fresh);
    link.Push(c.answer);
    uint8_t d[2];
    master.ReadRegisters(0, 1, d, sizeof d);
    EXPECT_EQ(master.LastError(), c.code);
  }
}

// An immediate reply ends the wait despite a 3000 ms timeout. Two silent attempts of 200 ms take
// at least 0.4 s. A three-byte partial reply then waits only the 200 ms byte timeout, not the 3000
// ms packet timeout.
TEST_F(Master, WaitsEndOnArrivalButLastTheirTimeoutOnSilence) {
  uint8_t d[2];
  master.SetPacketTimeout(3000);
  master.SetRepeatCount(1);
  link.Push(Reply({1, 3, 2, 0, 0}));
  EXPECT_LT(SecondsFor([&] { master.ReadRegisters(0, 1, d, sizeof d); }), 1.5);
  EXPECT_EQ(master.LastError(), kErrOk);

  master.SetPacketTimeout(200);
  master.SetRepeatCount(2);
  EXPECT_GE(SecondsFor([&] { master.ReadRegisters(0, 1, d, sizeof d); }), 0.4);
  EXPECT_EQ(master.LastError(), kErrPortRead);

  // After a partial reply the wait is ByteTimeout, not PacketTimeout.
  master.SetPacketTimeout(3000);
  master.SetByteTimeout(200);
  master.SetRepeatCount(1);
  link.Push(Raw(Hex("01 03 02")));
  const double partial = SecondsFor([&] { master.ReadRegisters(0, 1, d, sizeof d); });
  EXPECT_GE(partial, 0.2);
  EXPECT_LT(partial, 1.5);
  EXPECT_EQ(master.LastError(), kErrPortRead);
}

}  // namespace
}  // namespace zmk::test
