// scan on a line with two simulated meters, in process and over a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CliHarness.h"
#include "EditorJson.h"
#include "Messages.h"
#include "MeterFixture.h"
#include "MultiDropLine.h"
#include "Request.h"

namespace vkp::cli::test {
namespace {

// Each simulated meter answers at its own address and at the given line speed. Its identifier ends
// in that address, so the scan output shows which meter answered.
std::shared_ptr<sim::Meter> MeterAt(uint8_t address, uint32_t baud) {
  auto meter = std::make_shared<sim::Meter>();
  meter->SetAddress(address);
  meter->SetIdentifier("VKP-ZRN v1.23 №" + std::to_string(address));
  meter->SetLineTiming({baud, 0, false});
  return meter;
}

// The counters once the line has handled every request (a loaded machine may lag behind).
sim::Counters SettledCounters(sim::Meter& meter) {
  // Polls at most 50 times, 20 ms apart, so the wait lasts about one second. It stops at the first
  // poll where requests plus other-address frames have not grown since the previous poll. If the
  // count never settles, the last reading is returned as it is.
  sim::Counters c = meter.GetCounters();
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const sim::Counters now = meter.GetCounters();
    if (now.Requests() + now.other_address == c.Requests() + c.other_address) break;
    c = now;
  }
  return c;
}

class Scan : public ::testing::TestWithParam<LinkKind> {
 protected:
  // Two meters on one line; the tool reaches it as "sim" or as the terminal's path.
  void Connect(std::shared_ptr<sim::Meter> a, std::shared_ptr<sim::Meter> b) {
    first = std::move(a);
    second = std::move(b);
    auto bus = std::make_shared<MeterBus>();
    bus->Add(first);
    bus->Add(second);
    // In process, the bus is installed directly and reached through the port name "sim". Over a
    // pty, a PtyBusLine must report Ok before its path becomes the port.
    if (GetParam() == LinkKind::kInProcess) {
      InstallInProcessBus(bus);
      port = "sim";
    } else {
      line = std::make_unique<PtyBusLine>(bus);
      ASSERT_TRUE(line->Ok());
      port = line->Path();
    }
  }
  void TearDown() override {
    // The pty line is released first. For the in-process kind, line is null and the reset does
    // nothing.
    line.reset();
    sim::UninstallInProcessMeter();
  }
  CliRun RunScan(std::vector<std::string> args) {
    // "scan --port <port>" is put in front of the arguments, so each test passes only its own
    // options.
    args.insert(args.begin(), {"scan", "--port", port});
    return RunVkpcfg(args, folder.Path());
  }

  std::shared_ptr<sim::Meter> first;
  std::shared_ptr<sim::Meter> second;
  std::unique_ptr<PtyBusLine> line;
  std::string port;
  ScratchFolder folder;
};

TEST_P(Scan, FindsTwoMetersAtTheirAddressesAndNothingElse) {
  Connect(MeterAt(3, 57600), MeterAt(7, 57600));
  const CliRun run = RunScan({"--speed", "57600", "--json"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // Both sides are parsed before comparing, so only content and order count, not spacing. Address
  // 0 gives no device of its own in the list.
  EXPECT_EQ(Json::parse(run.out), Json::parse(R"({"devices":[
      {"address":3,"speed":57600,"identifier":"VKP-ZRN v1.23 №3"},
      {"address":7,"speed":57600,"identifier":"VKP-ZRN v1.23 №7"}]})"));
  // One attempt per address: each meter saw all 128 requests once. Both answer address 0,
  // where their answers collide.
  for (const auto& meter : {first, second}) {
    const sim::Counters c = SettledCounters(*meter);
    // Of the 128 requests, each meter answers two with function 17: its own address and address 0.
    // The other 126 it sees as addressed elsewhere, and 2 + 126 = 128.
    EXPECT_EQ(c.fn17, 2u);
    EXPECT_EQ(c.other_address, 126u);
  }
}

TEST_P(Scan, AllSpeedsFindEachMeterAtItsOwnSpeed) {
  Connect(MeterAt(3, 9600), MeterAt(7, 115200));
  // Without --speed, each meter is still found at its own speed, 9600 and 115200. The rows are
  // listed by address under a fixed-width header.
  const CliRun run = RunScan({"--range", "1-10"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "Адрес  Скорость  Идентификатор");
  EXPECT_EQ(lines[1], "    3      9600  VKP-ZRN v1.23 №3");
  EXPECT_EQ(lines[2], "    7    115200  VKP-ZRN v1.23 №7");
  const sim::Counters c = SettledCounters(*first);
  // The first meter counts ten frames in all, one for each address in 1-10.
  EXPECT_EQ(c.Requests() + c.other_address, 10u);
}

TEST_P(Scan, NoAnswerInTheRangeFails) {
  Connect(MeterAt(3, 57600), MeterAt(7, 57600));
  // The range 8-20 holds neither meter, and the short timeout keeps the unanswered run brief.
  const CliRun run = RunScan({"--speed", "57600", "--range", "8-20", "--timeout", "20"});
  EXPECT_EQ(run.status, kExitDevice);
  // A scan that finds nothing prints no table, not even the header, and reports only on stderr.
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("Ни один прибор не ответил."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lines, Scan, ::testing::Values(LinkKind::kInProcess, LinkKind::kPty),
                         LinkName);

TEST(ScanPort, APortThatDoesNotOpenFails) {
  ScratchFolder folder;
  // A file path in the scratch folder that does not exist cannot be opened as a port. The run
  // exits kExitDevice with kMsgPortNotOpened.
  const CliRun run = RunVkpcfg({"scan", "--port", folder.File("no-such-tty")}, folder.Path());
  EXPECT_EQ(run.status, kExitDevice);
  EXPECT_NE(run.err.find(std::string(ops::kMsgPortNotOpened)), std::string::npos);
}

}  // namespace
}  // namespace vkp::cli::test
