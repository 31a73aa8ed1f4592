// A meter that answers every request late, past the first-byte timeout, on a pseudo-terminal:
// with the window's timeouts a Read either fails with code 2 or returns every register right.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MeterSim.h"
#include "ZmKComPort.h"
#include "zmkDlx1204.h"

namespace zmk {
namespace {

using vkp::sim::Fault;
using vkp::sim::kEveryRequest;

constexpr uint16_t kAreaRegisters = 480;
constexpr uint16_t kBlockRegisters = 96;

std::vector<uint16_t> Registers(const uint8_t (&block)[2 * kBlockRegisters]) {
  std::vector<uint16_t> regs;
  regs.reserve(kBlockRegisters);
  for (int i = 0; i < kBlockRegisters; ++i)
    regs.push_back(static_cast<uint16_t>(block[2 * i] << 8 | block[2 * i + 1]));
  return regs;
}

class LateMeter : public ::testing::Test {
 protected:
  void StartMeter(uint32_t baud) {
    meter->SetAddress(1);
    meter->SetLineTiming({baud, 0, false});
    // A stopped clock and no noise: live registers read the same twice.
    meter->SetTimeSource([t = vkp::sim::SteadyClock::now()] { return t; });
    meter->SetNoise(0, 1);
    std::string error;
    ASSERT_TRUE(server.Start("", &error)) << error;
    port.SetPortName(server.Path());
    port.SetBaudRate(baud);
    ASSERT_TRUE(port.Open());
    master.SetComPort(&port);
    master.SetNetAddr(1);
    master.SetPacketTimeout(600);  // the window's values
    master.SetByteTimeout(80);
    master.SetRepeatCount(8);
  }
  void TearDown() override { port.Close(); }

  // Reads the configuration area in the window's blocks, stopping at the first failure; every
  // block read must match the meter. The first block that failed, or -1.
  int ReadArea() {
    for (uint16_t first = 0; first < kAreaRegisters; first += kBlockRegisters) {
      uint8_t block[2 * kBlockRegisters] = {};
      if (!master.ReadRegisters(first, kBlockRegisters, block, sizeof block)) {
        // No answer in time, or a late one cut by the next request: never wrong registers.
        const uint32_t code = master.LastError();
        EXPECT_TRUE(code == kErrPortRead || code == kErrCrc || code == kErrPacketSize)
            << "block " << first << ": code " << code;
        return first;
      }
      const auto regs = meter->ReadRegisters(first, kBlockRegisters);
      EXPECT_TRUE(regs.has_value());
      if (!regs) return first;
      EXPECT_EQ(Registers(block), *regs) << "block at register " << first;
    }
    return -1;
  }

  std::shared_ptr<vkp::sim::Meter> meter = std::make_shared<vkp::sim::Meter>();
  vkp::sim::PtyServer server{meter};
  TzmkComPort port;
  TzmkDlx1204 master;
};

struct LateCase {
  uint32_t baud;
  uint32_t late_ms;
};

class LateReplies : public LateMeter, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReplies, ReadFailsOrReturnsEveryRegisterRight) {
  const LateCase c = GetParam();
  StartMeter(c.baud);
  meter->ArmFault(Fault::kLate, kEveryRequest, c.late_ms);
  const auto start = std::chrono::steady_clock::now();
  // As the window does: the identifier first, then the area block by block. The blocks are
  // read even when the identifier failed, so that every row exercises the register reads.
  std::string id;
  master.GetDevID(id);
  const uint32_t id_code = master.LastError();
  EXPECT_TRUE(id_code == kErrOk || id_code == kErrPortRead || id_code == kErrCrc ||
              id_code == kErrPacketSize)
      << id_code;
  if (id_code == kErrOk) {
    EXPECT_EQ(id, "VKP-ZRN v1.23");
  }
  const int failed_block = ReadArea();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%6u bit/s, %4u ms late: identifier %s, read %s, %llu requests, %.1f s\n", c.baud, c.late_ms,
      id_code == kErrOk ? "ok" : ("failed (" + std::to_string(id_code) + ")").c_str(),
      failed_block < 0 ? "ok" : ("failed at register " + std::to_string(failed_block)).c_str(),
      static_cast<unsigned long long>(meter->GetCounters().Requests()), seconds);
}

std::vector<LateCase> Cases() {
  std::vector<LateCase> cases;
  for (uint32_t baud : {9600u, 57600u}) {
    for (uint32_t late : {620u, 650u, 700u, 900u, 1300u})
      cases.push_back({baud, late});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, LateReplies, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::to_string(info.param.baud) + "_" + std::to_string(info.param.late_ms) + "ms";
});

TEST_F(LateMeter, LateIdentifierReplyNeverAnswersARegisterRead) {
  StartMeter(57600);
  master.SetRepeatCount(1);
  meter->ArmFault(Fault::kLate, 1, 650);  // only the identifier request is answered late
  std::string id;
  master.GetDevID(id);
  EXPECT_EQ(master.LastError(), kErrPortRead);
  master.SetRepeatCount(8);
  uint8_t block[2 * kBlockRegisters] = {};
  ASSERT_TRUE(master.ReadRegisters(0, kBlockRegisters, block, sizeof block));
  const auto regs = meter->ReadRegisters(0, kBlockRegisters);
  ASSERT_TRUE(regs.has_value());
  EXPECT_EQ(Registers(block), *regs);
  // The register request went out once, after the identifier's reply had come and gone.
  EXPECT_EQ(meter->GetCounters().fn3, 1u);
}

TEST_F(LateMeter, ShortRepliesFailTheRead) {
  StartMeter(57600);
  master.SetRepeatCount(3);
  meter->ArmFault(Fault::kShort, kEveryRequest, 1);
  uint8_t block[2 * kBlockRegisters];
  std::fill(std::begin(block), std::end(block), 0x55);
  EXPECT_FALSE(master.ReadRegisters(0, kBlockRegisters, block, sizeof block));
  EXPECT_EQ(master.LastError(), kErrPacketSize);
  EXPECT_EQ(std::count(std::begin(block), std::end(block), 0x55), 2 * kBlockRegisters);
  EXPECT_EQ(meter->GetCounters().fn3, 3u);
  meter->ClearFaults();
  EXPECT_TRUE(master.ReadRegisters(0, kBlockRegisters, block, sizeof block));
}

}  // namespace
}  // namespace zmk
