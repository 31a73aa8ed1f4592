// The device operations over a pseudo-terminal to the simulated meter, with the window's own
// timeouts on the paths that succeed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Messages.h"
#include "MeterSim.h"
#include "Operations.h"
#include "RegisterMap.h"
#include "support/RecordingHost.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

class PtyOperations : public ::testing::Test {
 public:
  // The meter answers at address 7 on 57600, and settings carries the same baud and address; only
  // the port path is filled in here.
  void SetUp() override {
    meter->SetAddress(7);
    meter->SetLineTiming({57600, 1, false});
    meter->SetTimeSource([t = sim::SteadyClock::now()] { return t; });
    meter->SetNoise(0, 1);
    std::string error;
    ASSERT_TRUE(server.Start("", &error)) << error;
    settings.port_name = server.Path();
    // The observer sees each frame as it is sent. When fail_at_ is set and a function 16 request
    // for that start register goes out, it arms damaged CRCs for every later reply and then clears
    // fail_at_, so the fault is armed only once. Every function 16 frame is kept in writes.
    ops.Dlx1204().SetFrameObserver([this](bool sent, const uint8_t* data, std::size_t size) {
      if (!sent) return;
      Bytes frame(data, data + size);
      if (fail_at_ >= 0 && IsRequest(frame, 16, fail_at_)) {
        meter->ArmFault(sim::Fault::kBadCrc, sim::kEveryRequest);
        fail_at_ = -1;
      }
      if (FunctionOf(frame) == 16) writes.push_back(frame);
    });
  }

  std::shared_ptr<sim::Meter> meter = std::make_shared<sim::Meter>();
  sim::PtyServer server{meter};
  RecordingHost host;
  config::ConfigImage image{};
  editor::Editor editor;
  TempDir dir;
  zmk::LocalDateTime now{2026, 3, 1, 9, 5, 7, 0};
  // ops holds the fields above by reference and takes dir.Path() at construction, so they must
  // stay declared before it.
  DeviceOperations ops{host, image, editor, dir.Path() / "Data", [this] { return now; }};
  ConnectionSettings settings{"", 57600, 7};
  std::vector<Bytes> writes;
  // A value of -1 means no write is set to fail.
  int fail_at_ = -1;
};

TEST_F(PtyOperations, ReadWriteAndClockRunWithTheWindowsTimeouts) {
  ASSERT_TRUE(meter->SetInt32(315, 2468));
  ASSERT_TRUE(meter->SetRegister(470, 0xBEEF));
  // Read must carry the int32 at 315 into the device number field and register 470 into the image,
  // and it must close the port when it is done.
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  EXPECT_EQ(editor.EDevNum.Text(), "2468");
  EXPECT_EQ(config::GetRegister(image, 470), 0xBEEF);
  EXPECT_FALSE(ops.zmkComPort().IsOpen());

  const int delta_t = config::Field(config::FieldId::kDeltaT).first_register;
  const uint16_t old_delta_t = config::GetRegister(image, delta_t);
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "4"));
  ASSERT_EQ(ops.Write(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  // The whole write took 61 function 16 requests, and the meter's register 470 keeps the value
  // that was read.
  EXPECT_EQ(writes.size(), 61u);
  EXPECT_EQ(meter->Register(470), 0xBEEF);
  EXPECT_EQ(meter->Register(static_cast<uint16_t>(delta_t)), config::GetRegister(image, delta_t));
  EXPECT_NE(config::GetRegister(image, delta_t), old_delta_t);

  writes.clear();
  ASSERT_EQ(ops.SyncClock(settings), Outcome::kDone);
  ASSERT_EQ(writes.size(), 1u);
  // The clock write is compared after its first eight bytes and without its last two.
  EXPECT_EQ(Bytes(writes[0].begin() + 8, writes[0].end() - 2),
            (Bytes{0x26, 0x03, 0x01, 0x00, 0x09, 0x05, 0x07}));
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(PtyOperations, AFailedBlockClosesTheLinkSoTheNextOperationOpensIt) {
  // A short packet timeout keeps the failing write's repeated attempts cheap.
  ops.Dlx1204().SetPacketTimeout(100);
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  fail_at_ = 280;
  // The write fails at register 280 with a single message naming that address, and the port ends
  // closed with the progress hidden. After the fault is cleared, the next Read opens the link
  // again.
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка записи данных, адрес 280."});
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
  EXPECT_FALSE(host.progress_visible);

  meter->ClearFaults();
  EXPECT_EQ(ops.Read(settings), Outcome::kDone);
}

TEST_F(PtyOperations, RefusalsOverTheLine) {
  ops.Dlx1204().SetPacketTimeout(100);
  // An identifier the operations refuse fails the Read with a message that quotes it. A port path
  // that does not exist gives the port-not-opened message, and both messages are recorded in that
  // order.
  meter->SetIdentifier("Прибор vkp");
  EXPECT_EQ(ops.Read(settings), Outcome::kFailed);
  settings.port_name += "-missing";
  EXPECT_EQ(ops.Read(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(),
            (std::vector<std::string>{"Неверный идентификатор прибора \"Прибор vkp\".",
                                      std::string(kMsgPortNotOpened)}));
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
}

}  // namespace
}  // namespace vkp::ops::test
