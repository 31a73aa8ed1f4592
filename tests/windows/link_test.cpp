// The Modbus master and the meter commands through the Win32 backend, against simulated
// meters on COM ports mapped by Wine; one meter per behaviour (scripts/test-windows).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MeterSim.h"
#include "WineHarness.h"
#include "ZmKComPort.h"
#include "zmkDlx1204.h"

namespace zmk::wine {
namespace {

class ComLink : public ::testing::Test {
 protected:
  // Opens COM com as the main window does (ComPort, no PortName) with short timeouts.
  void Open(int com) {
    port.SetComPort(static_cast<uint8_t>(com));
    OpenPort();
  }
  void OpenPort() {
    port.SetBaudRate(115200);
    ASSERT_TRUE(port.Open());
    master.SetComPort(&port);
    master.SetNetAddr(kMeterAddress);
    master.SetPacketTimeout(200);
    master.SetByteTimeout(50);
    master.SetRepeatCount(3);
    master.SetEWrite(true);
    master.SetFrameObserver([this](bool sent, const uint8_t*, std::size_t) {
      if (sent) ++sent_frames;
    });
  }
  void TearDown() override { port.Close(); }

  // Reads the identifier and the configuration area as Read does; the meter process starts
  // from the same configuration as a meter made here.
  void ExpectTheMetersConfiguration() {
    std::string id;
    master.GetDevID(id);
    ASSERT_EQ(master.LastError(), kErrOk);
    EXPECT_EQ(id, "VKP-ZRN v1.23");
    vkp::sim::Meter reference;
    int compared = 0;
    for (uint16_t first = 0; first < 480; first += 96) {
      SCOPED_TRACE(first);
      uint8_t block[192];
      ASSERT_TRUE(master.ReadRegisters(first, 96, block, sizeof block)) << master.LastError();
      const auto regs = reference.ReadRegisters(first, 96);
      ASSERT_TRUE(regs.has_value());
      for (int i = 0; i < 96; ++i) {
        if (IsMoving(first + i)) continue;
        EXPECT_EQ(block[2 * i] << 8 | block[2 * i + 1], (*regs)[i]) << "register " << first + i;
        ++compared;
      }
    }
    EXPECT_EQ(compared, 480 - 4 - 24 - 24);
    EXPECT_EQ(sent_frames, 6);
  }

  // The clock and the live readings move; the configuration does not.
  static bool IsMoving(int r) {
    return (r >= 283 && r <= 286) || (r >= 36 && r <= 59) || (r >= 107 && r <= 130);
  }

  TzmkComPort port;
  TzmkDlx1204 master;
  int sent_frames = 0;
};

TEST_F(ComLink, ReadOfTheConfigurationAreaMatchesTheMeter) {
  VKP_NEED_PORT(com, "METER");
  Open(com);
  ExpectTheMetersConfiguration();
}

// The same meter through RTU over TCP: the Winsock side of the TCP backend.
TEST_F(ComLink, ReadOverTcpMatchesTheMeter) {
  const std::string address = HarnessText("VKP_WINE_TCP_METER");
  if (address.empty()) {
    GTEST_SKIP() << "VKP_WINE_TCP_METER is not set: run through scripts/test-windows";
  }
  port.SetPortName(address);
  OpenPort();
  ExpectTheMetersConfiguration();
}

TEST_F(ComLink, DeviceNumberAndVersion) {
  VKP_NEED_PORT(com, "WRITES");
  Open(com);
  const uint8_t number[4] = {0x00, 0x12, 0xD6, 0x87};  // 1234567
  ASSERT_TRUE(master.WriteRegisters(315, 2, number));
  const uint8_t version[2] = {0x0C, 0x22};
  ASSERT_TRUE(master.WriteRegisters(318, 1, version));
  std::string text;
  master.GetDeviceNumber(text);
  EXPECT_EQ(text, "1234567");
  master.GetSoftVer(text);
  EXPECT_EQ(text, "12.34");
}

TEST_F(ComLink, RegistersTheMeterLacksGiveAnExceptionReply) {
  VKP_NEED_PORT(com, "METER");
  Open(com);
  uint8_t d[2] = {0x55, 0x55};
  EXPECT_FALSE(master.ReadRegisters(2000, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(d[0], 0x55);
  EXPECT_FALSE(master.WriteRegisters(2000, 1, d));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(sent_frames, 6);
}

// A whole block goes out in one frame; the meter holds what a meter here makes of it.
TEST_F(ComLink, WrittenRegistersReadBack) {
  VKP_NEED_PORT(com, "WRITES");
  Open(com);
  vkp::sim::Meter reference;
  const uint16_t first = 384;
  uint8_t original[192];
  ASSERT_TRUE(master.ReadRegisters(first, 96, original, sizeof original));
  uint8_t changed[192];
  std::vector<uint16_t> values(96);
  for (int i = 0; i < 192; ++i)
    changed[i] = static_cast<uint8_t>(original[i] ^ (i * 37 + 1));
  for (int r = 0; r < 96; ++r)
    values[r] = static_cast<uint16_t>(changed[2 * r] << 8 | changed[2 * r + 1]);
  ASSERT_TRUE(reference.WriteRegisters(first, values));
  const auto expected = reference.ReadRegisters(first, 96);
  ASSERT_TRUE(expected.has_value());

  ASSERT_TRUE(master.WriteRegisters(first, 96, changed)) << master.LastError();
  uint8_t back[192];
  ASSERT_TRUE(master.ReadRegisters(first, 96, back, sizeof back));
  for (int r = 0; r < 96; ++r) {
    EXPECT_EQ(back[2 * r] << 8 | back[2 * r + 1], (*expected)[r]) << "register " << first + r;
  }
  ASSERT_TRUE(master.WriteRegisters(first, 96, original));
}

TEST_F(ComLink, CalibrationAndSignatureReachTheMeter) {
  VKP_NEED_PORT(com, "WRITES");
  Open(com);
  ASSERT_TRUE(master.ClbWriteObr(2, 4, 0.25f));
  float v = 0;
  ASSERT_TRUE(master.ClbReadObr(1, 4, v));
  EXPECT_EQ(v, 0.25f);
  ASSERT_TRUE(master.ClbWriteK(1, 0, -1.7f));
  uint8_t reg[2];
  ASSERT_TRUE(master.ReadRegisters(370, 1, reg, sizeof reg));
  EXPECT_EQ(reg[0] << 8 | reg[1], 0xFFFF);

  // ResetK writes the default sets: index 9 (registers 338 and 354) is 0.5, index 0 (370) is 0.
  master.ResetK();
  EXPECT_EQ(master.LastError(), kErrOk);
  auto read_float = [&](uint16_t r) {
    uint8_t bytes[4] = {};
    EXPECT_TRUE(master.ReadRegisters(r, 2, bytes, sizeof bytes)) << r;
    SwapBytes4(bytes);
    float value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  };
  EXPECT_EQ(read_float(338), 0.5f);
  EXPECT_EQ(read_float(354), 0.5f);
  ASSERT_TRUE(master.ReadRegisters(370, 1, reg, sizeof reg));
  EXPECT_EQ(reg[0] << 8 | reg[1], 0);

  master.SetClock([] { return LocalDateTime{2031, 7, 15, 9, 5, 30, 2}; });
  master.SetSignature("Иванов-1");
  ASSERT_TRUE(master.ClbWriteSignature());
  uint8_t signature[16];
  ASSERT_TRUE(master.ReadRegisters(1120, 8, signature, sizeof signature));
  const uint8_t expected[16] = {0xC8, 0xE2, 0xE0, 0xED, 0xEE, 0xE2, 0x2D, 0x31,
                                0x00, 0x00, 0x31, 0x07, 0x15, 0x09, 0x05, 0x30};
  EXPECT_EQ(std::vector<uint8_t>(signature, signature + 16),
            std::vector<uint8_t>(expected, expected + 16));
}

// GetDevID opens a closed port itself and leaves it open; one that cannot be opened gives
// code 6 and keeps the identifier.
TEST_F(ComLink, DeviceIdOpensTheClosedPort) {
  VKP_NEED_PORT(com, "METER");
  VKP_NEED_PORT(unmapped, "UNMAPPED");
  master.SetComPort(&port);
  master.SetAutoOpenPort(true);
  port.SetComPort(static_cast<uint8_t>(com));
  std::string id;
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrOk);
  EXPECT_EQ(id, "VKP-ZRN v1.23");
  EXPECT_TRUE(port.IsOpen());

  port.Close();
  port.SetComPort(static_cast<uint8_t>(unmapped));
  id = "stale";
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(id, "stale");
  EXPECT_FALSE(port.IsOpen());
}

// A silent meter: every attempt waits PacketTimeout for the first byte, then code 2.
TEST_F(ComLink, SilentMeterGivesCode2AfterEveryAttempt) {
  VKP_NEED_PORT(com, "SILENT");
  Open(com);
  struct Row {
    uint8_t repeat;
    uint32_t packet_timeout;
  };
  for (const Row row : {Row{3, 200}, Row{8, 100}, Row{1, 600}}) {
    SCOPED_TRACE(testing::Message() << int(row.repeat) << " x " << row.packet_timeout);
    master.SetRepeatCount(row.repeat);
    master.SetPacketTimeout(row.packet_timeout);
    sent_frames = 0;
    uint8_t d[192];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(master.ReadRegisters(0, 96, d, sizeof d));
    const double waited = SecondsSince(start);
    EXPECT_EQ(master.LastError(), kErrPortRead);
    EXPECT_EQ(sent_frames, row.repeat);
    EXPECT_GE(waited, row.repeat * row.packet_timeout / 1000.0);
    EXPECT_LT(waited, row.repeat * (row.packet_timeout + 10) / 1000.0 + 3.0);
  }
}

// The meter's end of the line closes instead of answering (an adapter pulled out): the
// operation ends at once with code 6 instead of spending its attempts, and so does the next
// one, after its single write has failed.
TEST_F(ComLink, DroppedLinkEndsAtOnceWithCode6) {
  VKP_NEED_PORT(com, "DROP");
  Open(com);
  master.SetPacketTimeout(2000);
  master.SetRepeatCount(8);
  uint8_t d[2];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(master.ReadRegisters(10, 1, d, sizeof d));
  EXPECT_LT(SecondsSince(start), 1.5);
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(sent_frames, 1);
  EXPECT_TRUE(port.IsGone());
  EXPECT_FALSE(master.ReadRegisters(10, 1, d, sizeof d));
  EXPECT_EQ(master.LastError(), kErrPortUnavailable);
  EXPECT_EQ(sent_frames, 2);
}

struct FaultCase {
  const char* role;  // the meter with this fault, see scripts/test-windows
  uint8_t repeat;
  bool result;
  uint32_t code;
  int sent;
};

class ComFaults : public ComLink, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ComFaults, GiveTheirCodeAfterTheirAttempts) {
  const FaultCase& c = GetParam();
  const int com = HarnessPort(c.role);
  if (com == 0) {
    GTEST_SKIP() << "VKP_WINE_COM_" << c.role << " is not set: run through scripts/test-windows";
  }
  Open(com);
  master.SetRepeatCount(c.repeat);
  uint8_t d[2] = {0, 0};
  EXPECT_EQ(master.ReadRegisters(10, 1, d, sizeof d), c.result);
  EXPECT_EQ(master.LastError(), c.code);
  EXPECT_EQ(sent_frames, c.sent);
}

std::string RoleName(const testing::TestParamInfo<FaultCase>& info) {
  return info.param.role;
}

// Faults on every request: each run of the tests meets the same meter.
INSTANTIATE_TEST_SUITE_P(EveryRequest, ComFaults,
                         testing::Values(FaultCase{"PARTIAL", 3, false, kErrPortRead, 3},
                                         FaultCase{"CRC", 3, false, kErrCrc, 3},
                                         // late=100: inside PacketTimeout
                                         FaultCase{"LATE", 3, true, kErrOk, 1},
                                         // late=400: beyond it
                                         FaultCase{"LATE_BEYOND", 1, false, kErrPortRead, 1},
                                         // garbage=4 before the frame
                                         FaultCase{"GARBAGE", 3, false, kErrCrc, 3}),
                         RoleName);

// Faults on the first requests only (silence:1, crc:2): used up by one run.
INSTANTIATE_TEST_SUITE_P(FirstRequests, ComFaults,
                         testing::Values(FaultCase{"SILENT_ONCE", 3, true, kErrOk, 2},
                                         FaultCase{"CRC_TWICE", 3, true, kErrOk, 3}),
                         RoleName);

}  // namespace
}  // namespace zmk::wine
