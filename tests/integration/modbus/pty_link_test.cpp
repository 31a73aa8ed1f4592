// The Modbus master and the meter commands against the simulated meter on a pseudo-terminal,
// one terminal per test, with the meter's fault injection.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "MeterSim.h"
#include "ZmKComPort.h"
#include "zmkDlx1204.h"

namespace zmk {
namespace {

using vkp::sim::Fault;
using vkp::sim::kEveryRequest;

// Each test gets its own meter, pseudo-terminal server and master. Fields are built in declaration
// order, so the meter exists before the server that is given it.
class PtyLink : public ::testing::Test {
 protected:
  void SetUp() override {
    meter->SetAddress(1);
    // The first timing value is the same baud rate that the port is given below.
    meter->SetLineTiming({115200, 0, false});
    // A stopped clock and no noise: live registers read the same twice.
    meter->SetTimeSource([t = vkp::sim::SteadyClock::now()] { return t; });
    meter->SetNoise(0, 1);
    std::string error;
    // An ASSERT in SetUp only returns from SetUp; googletest then skips the test body, so no test
    // runs against a server that did not start.
    ASSERT_TRUE(server.Start("", &error)) << error;
    port.SetPortName(server.Path());
    port.SetBaudRate(115200);
    ASSERT_TRUE(port.Open());
    master.SetComPort(&port);
    master.SetNetAddr(1);
    // The fault table below depends on these values. A reply 50 ms late still fits inside 400 ms,
    // one 800 ms late does not, and the repeat count of 3 is why a fault on every request costs 3
    // requests.
    master.SetPacketTimeout(400);  // wide margins: the tests also run under the sanitizers
    master.SetByteTimeout(50);
    master.SetRepeatCount(3);
    master.SetEWrite(true);
  }
  void TearDown() override { port.Close(); }

  // Requests the meter has taken. An attempt can end on bytes of an earlier answer before the
  // meter has read its request, so give the meter a moment to catch up.
  uint64_t Requests(uint64_t expected = 0) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (meter->GetCounters().Requests() < expected && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return meter->GetCounters().Requests();
  }

  std::shared_ptr<vkp::sim::Meter> meter = std::make_shared<vkp::sim::Meter>();
  vkp::sim::PtyServer server{meter};
  TzmkComPort port;
  TzmkDlx1204 master;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Six requests means one for the identifier and one for each of the five 96-register blocks (0 to
// 479), so no attempt here may be repeated.
TEST_F(PtyLink, ReadOfTheWholeConfigurationMatchesTheMeter) {
  std::string id;
  master.GetDevID(id);
  ASSERT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(id, "VKP-ZRN v1.23");
  for (uint16_t first = 0; first < 480; first += 96) {
    SCOPED_TRACE(first);
    uint8_t block[192];
    ASSERT_TRUE(master.ReadRegisters(first, 96, block, sizeof block));
    const auto regs = meter->ReadRegisters(first, 96);
    ASSERT_TRUE(regs.has_value());
    for (int i = 0; i < 96; ++i) {
      // Each register is two bytes in the block, high byte first.
      EXPECT_EQ(block[2 * i] << 8 | block[2 * i + 1], (*regs)[i]) << "register " << first + i;
    }
  }
  EXPECT_EQ(Requests(), 6u);
}

// count is how many requests the fault affects (kEveryRequest for all of them), param is its
// argument, and requests is the number the meter must have taken by the end.
struct FaultCase {
  const char* what;
  Fault fault;
  int count;
  uint32_t param;
  bool result;
  uint32_t code;
  uint64_t requests;
};

TEST_F(PtyLink, FaultsGiveTheirCodeAfterTheirAttempts) {
  // With 3 attempts, a fault on every request fails after 3 requests. A fault on the first request
  // only succeeds on the second attempt (2 requests), and a CRC fault on two requests succeeds on
  // the third (3 requests).
  const FaultCase cases[] = {
      {"silent", Fault::kSilence, kEveryRequest, 0, false, kErrPortRead, 3},
      {"silent once", Fault::kSilence, 1, 0, true, kErrOk, 2},
      {"partial answers", Fault::kPartial, kEveryRequest, 3, false, kErrPortRead, 3},
      {"damaged crc", Fault::kBadCrc, kEveryRequest, 0, false, kErrCrc, 3},
      {"damaged crc twice", Fault::kBadCrc, 2, 0, true, kErrOk, 3},
      {"late inside PacketTimeout", Fault::kLate, kEveryRequest, 50, true, kErrOk, 1},
      {"garbage before the frame", Fault::kGarbage, kEveryRequest, 4, false, kErrCrc, 3},
      {"short answers", Fault::kShort, kEveryRequest, 1, false, kErrPacketSize, 3},
      {"short answer once", Fault::kShort, 1, 1, true, kErrOk, 2},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults and counters are reset for each case so that each row counts only its own requests.
    meter->ClearFaults();
    meter->ResetCounters();
    meter->ArmFault(c.fault, c.count, c.param);
    uint8_t d[2];
    EXPECT_EQ(master.ReadRegisters(10, 1, d, sizeof d), c.result);
    EXPECT_EQ(master.LastError(), c.code);
    // The expected count is passed so Requests waits for the meter, because an attempt can end
    // before the meter has read that attempt's request.
    EXPECT_EQ(Requests(c.requests), c.requests);
  }
}

TEST_F(PtyLink, LateAnswerBeyondPacketTimeoutIsAReadError) {
  // One attempt, so the 800 ms delay past the 400 ms packet timeout ends the read with a single
  // request.
  master.SetRepeatCount(1);
  meter->ArmFault(Fault::kLate, 1, 800);
  uint8_t d[2];
  EXPECT_FALSE(master.ReadRegisters(10, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPortRead);
  EXPECT_EQ(Requests(), 1u);
}

// Register 2000 is outside what the meter holds. Each of the 3 read attempts draws an exception
// reply, the master reports it as a packet size error, and d is left untouched. The write then
// takes 3 more requests, which makes 6 in all.
TEST_F(PtyLink, RegistersTheMeterLacksGiveAnExceptionReply) {
  uint8_t d[2] = {0x55, 0x55};
  EXPECT_FALSE(master.ReadRegisters(2000, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(meter->GetCounters().exceptions, 3u);
  EXPECT_EQ(d[0], 0x55);
  EXPECT_FALSE(master.WriteRegisters(2000, 1, d));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(Requests(), 6u);
}

TEST_F(PtyLink, DroppedLinkEndsAtOnceWithCode6) {
  // With a 2000 ms timeout and 8 attempts, a failure that waited out its timeouts would take far
  // longer than 1.5 s. The dropped link must end the read at once instead.
  master.SetPacketTimeout(2000);
  master.SetRepeatCount(8);
  meter->ArmFault(Fault::kDropLink, 1);
  uint8_t d[2];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(master.ReadRegisters(10, 1, d, sizeof d));
  EXPECT_LT(SecondsSince(start), 1.5);
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(Requests(), 1u);
  // The second read sends nothing: the request count stays at 1 and the same error code comes
  // back.
  EXPECT_FALSE(master.ReadRegisters(10, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(Requests(), 1u);
}

TEST_F(PtyLink, CalibrationWritesReachTheMeter) {
  ASSERT_TRUE(master.ClbWriteK(1, 0, -1.7f));
  EXPECT_EQ(meter->Register(370), 0xFFFF);
  ASSERT_TRUE(master.ClbWriteObr(2, 4, 0.25f));
  EXPECT_EQ(meter->Float(364), 0.25f);
  float v = 0;
  ASSERT_TRUE(master.ClbReadObr(1, 4, v));
  EXPECT_EQ(v, 0.25f);
  master.ResetK();
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(meter->Float(338), 0.5f);
  EXPECT_EQ(meter->Float(354), 0.5f);
  EXPECT_EQ(meter->Register(370), 0);
}

TEST_F(PtyLink, SignatureIsStampedIntoTheMeter) {
  // A fixed clock makes the stamped time constant, so the eight registers from 1120 can be
  // compared with fixed words.
  master.SetClock([] { return LocalDateTime{2031, 7, 15, 9, 5, 30, 2}; });
  master.SetSignature("Иванов-1");
  ASSERT_TRUE(master.ClbWriteSignature());
  const auto regs = meter->ReadRegisters(1120, 8);
  ASSERT_TRUE(regs.has_value());
  const std::vector<uint16_t> expected = {0xC8E2, 0xE0ED, 0xEEE2, 0x2D31,
                                          0x0000, 0x3107, 0x1509, 0x0530};
  EXPECT_EQ(*regs, expected);
}

TEST_F(PtyLink, DeviceNumberAndVersion) {
  ASSERT_TRUE(meter->SetInt32(315, 1234567));
  ASSERT_TRUE(meter->SetRegister(318, 0x0C22));
  std::string text;
  master.GetDeviceNumber(text);
  EXPECT_EQ(text, "1234567");
  master.GetSoftVer(text);
  EXPECT_EQ(text, "12.34");
}

}  // namespace
}  // namespace zmk
