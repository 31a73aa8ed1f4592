// The in-process link: the port name "sim" reaching a meter in this process.
#include <gtest/gtest.h>

#include "InProcess.h"
#include "SimTestUtil.h"
#include "ZmKComPort.h"

namespace vkp::sim {
namespace {

using std::chrono::milliseconds;
using test::Hex;
using test::ToHex;

// kRequest reads the two registers SetUp fills, so kReply carries 12 34 56 78.
constexpr const char* kRequest = "00 03 01 CC 00 02 04 19";
constexpr const char* kReply = "00 03 04 12 34 56 78 91 C7";

// Waits up to wait_ms for the first bytes, then only 20 ms for each further chunk, so the reply
// ends at the first quiet gap or when Read returns zero or less; an empty request writes nothing
// and only collects what arrives.
std::string Exchange(zmk::PortBackend& port, const char* request, uint32_t wait_ms = 1000) {
  const auto bytes = Hex(request);
  if (!port.Write(bytes.data(), bytes.size())) return "write failed";
  std::vector<uint8_t> reply;
  uint8_t buffer[256];
  while (port.WaitReadable(wait_ms)) {
    const int n = port.Read(buffer, sizeof(buffer));
    if (n <= 0) break;
    reply.insert(reply.end(), buffer, buffer + n);
    wait_ms = 20;
  }
  return ToHex(reply);
}

class InProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(meter_->WriteRegisters(460, {0x1234, 0x5678})); }
  // Uninstalling keeps the meter of one test from answering "sim" in the next.
  void TearDown() override { UninstallInProcessMeter(); }
  std::shared_ptr<Meter> meter_ = std::make_shared<Meter>();
};

TEST_F(InProcessTest, PortNameSimReachesTheInstalledMeterAndRegistersOutliveTheLink) {
  InstallInProcessMeter(meter_);
  {
    auto port = zmk::OpenPortBackend("sim", 9600);
    ASSERT_NE(port, nullptr);
    // The write replaces both registers set in SetUp; the second port reads the new values back,
    // so they live in the meter, not in the closed link.
    EXPECT_EQ(Exchange(*port, "00 10 01 CC 00 02 04 AB CD 00 01 86 DD"), "00 10 01 CC 00 02 81 DA");
  }
  // A name with a suffix after "sim:" reaches the same meter, at another rate.
  auto port = zmk::OpenPortBackend("sim:bench", 115200);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(Exchange(*port, kRequest), "00 03 04 AB CD 00 01 9A E8");
  // Both requests count, although each came through a different port.
  EXPECT_EQ(meter_->GetCounters().Requests(), 2u);

  UninstallInProcessMeter();
  EXPECT_EQ(zmk::OpenPortBackend("sim", 9600), nullptr);
}

TEST_F(InProcessTest, DroppedLinkIsGoneUntilReopened) {
  auto port = OpenInProcessLink(meter_, 9600);
  meter_->ArmFault(Fault::kDropLink, 1);
  const auto request = Hex(kRequest);
  ASSERT_TRUE(port->Write(request.data(), request.size()));
  EXPECT_TRUE(port->Gone());
  // WaitReadable still reports readiness on a gone link so a waiting reader wakes, and Read then
  // returns -1 instead of blocking.
  EXPECT_TRUE(port->WaitReadable(1000));
  uint8_t byte = 0;
  EXPECT_EQ(port->Read(&byte, 1), -1);
  EXPECT_FALSE(port->Write(request.data(), request.size()));

  // Only this link died; a new one on the same meter answers normally.
  auto reopened = OpenInProcessLink(meter_, 9600);
  EXPECT_EQ(Exchange(*reopened, kRequest), kReply);
}

TEST_F(InProcessTest, LateAnswerArrivesLateAndSurvivesAnEarlyPurge) {
  auto port = OpenInProcessLink(meter_, 9600);
  // The answer to the next request is held back 300 ms.
  meter_->ArmFault(Fault::kLate, 1, 300);
  const auto request = Hex(kRequest);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(port->Write(request.data(), request.size()));
  EXPECT_FALSE(port->WaitReadable(50));
  // Purge runs before the late answer has arrived, so it cannot remove it; Exchange with an empty
  // request then waits up to 1000 ms for it.
  port->Purge();  // the answer is still on its way
  EXPECT_EQ(Exchange(*port, ""), kReply);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, milliseconds(300));
}

TEST_F(InProcessTest, PurgeDropsAnAnswerThatHasArrived) {
  auto port = OpenInProcessLink(meter_, 9600);
  const auto request = Hex(kRequest);
  ASSERT_TRUE(port->Write(request.data(), request.size()));
  ASSERT_TRUE(port->WaitReadable(1000));
  port->Purge();
  uint8_t buffer[16];
  // After Purge a read finds nothing and returns 0 without waiting.
  EXPECT_EQ(port->Read(buffer, sizeof(buffer)), 0);
  // The first 11 characters cover the first four bytes of the identifier reply, so no stale answer
  // came before it.
  EXPECT_EQ(Exchange(*port, "00 11 C1 BC").substr(0, 11), "00 11 10 0F");
}

TEST_F(InProcessTest, PacedLinkTakesTheLineTime) {
  meter_->SetLineTiming(LineTiming{9600, 20, true});
  auto port = OpenInProcessLink(meter_, 9600);
  const auto sent = std::chrono::steady_clock::now();
  const std::string reply = Exchange(*port, "00 03 00 00 00 60 44 33");
  // Each byte is two hex digits plus a space, and the last space is absent.
  EXPECT_EQ(reply.size(), 197u * 3 - 1);
  // 197 bytes at 9600 bit/s take 205 ms, plus the 20 ms turnaround.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, milliseconds(220));
}

}  // namespace
}  // namespace vkp::sim
