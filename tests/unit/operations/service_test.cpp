// Clock synchronisation, the integrator reset and the serial-number write on the simulated
// meter.
#include <gtest/gtest.h>

#include "Messages.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

using ClockTest = SimOpsTest;

TEST_F(ClockTest, RightAfterStartUsesTheConnectionShownInTheWindow) {
  // Byte 566 is the first byte of register 283, the clock record; the write keeps the value found
  // there.
  image[566] = 0x5C;
  now = {2014, 5, 27, 9, 5, 3, 2};  // Tuesday

  // No Read has run, so the clock write uses the fixture's settings; it shows no progress.
  EXPECT_EQ(ops.SyncClock(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.progress_log.empty());
  ExpectLinkClosedAndProgressHidden();
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(FunctionOf(Sent()[0]), 17) << "identified first";
  const Bytes& write = Sent()[1];
  EXPECT_EQ(write[0], kAddress);
  EXPECT_EQ(StartOf(write), 283);
  const Bytes record{0x5C, 0x14, 0x05, 0x27, 0x02, 0x09, 0x05, 0x03};
  EXPECT_EQ(WriteData(write), record);
  // The same eight bytes land in image bytes 566 to 573, so the image matches what the meter now
  // holds.
  EXPECT_EQ(Bytes(image.begin() + 566, image.begin() + 574), record);
}

// The operations that once used the connection of the last Read talk to the one shown in the
// window now: after a Read of the meter, the window names a port without a meter, or an
// address the meter does not answer, and the meter must not be asked.
enum class ServiceOp { kClock, kReset, kSerial, kCalibration };

struct WindowConnectionCase {
  const char* name;
  ServiceOp op;
};

class WindowConnectionTest : public SimOpsTest,
                             public ::testing::WithParamInterface<WindowConnectionCase> {
 public:
  // Answers yes to any question first, so the reset is not cancelled; kBusy after the switch is
  // reached only for a value outside the enum.
  Outcome Run() {
    host.answer_yes = true;
    switch (GetParam().op) {
      case ServiceOp::kClock:
        return ops.SyncClock(settings);
      case ServiceOp::kReset:
        return ops.ResetIntegrators(settings);
      case ServiceOp::kSerial:
        return ops.WriteSerialNumber(settings);
      case ServiceOp::kCalibration:
        return ops.ConnectForCalibration(settings);
    }
    return Outcome::kBusy;
  }
};

TEST_P(WindowConnectionTest, APortWithoutAMeterIsNotTheLastReadsPort) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  // Request count after the Read; the failing run must add none.
  const auto requests = meter->GetCounters().Requests();
  settings.port_name = "/nonexistent/vkp-tty";
  EXPECT_EQ(Run(), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{std::string(kMsgPortNotOpened)});
  EXPECT_EQ(meter->GetCounters().Requests(), requests);
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
}

TEST_P(WindowConnectionTest, TheAddressShownIsTheOneAsked) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  const std::size_t before = Sent().size();
  // Address 9 differs from the Read's; every frame sent afterwards must carry it in its first
  // byte, whatever the outcome.
  settings.address = 9;
  Run();
  ASSERT_GT(Sent().size(), before);
  for (std::size_t i = before; i < Sent().size(); ++i)
    EXPECT_EQ(Sent()[i][0], 9) << "frame " << i;
  // Closes the link in case the operation left it open, as ConnectForCalibration does on success.
  ops.zmkComPort().Close();
}

TEST_P(WindowConnectionTest, AnAddressAbove127IsRefusedBeforeTheLinkOpens) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  const auto requests = meter->GetCounters().Requests();
  // 200 is outside 0 to 127, so it is refused before the port opens and the meter sees no request.
  settings.address = 200;
  EXPECT_EQ(Run(), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{BadAddressMessage(200)});
  EXPECT_EQ(meter->GetCounters().Requests(), requests);
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
}

// Each service operation runs through all three connection tests, named after the case's name
// field.
INSTANTIATE_TEST_SUITE_P(
    Operations, WindowConnectionTest,
    ::testing::Values(WindowConnectionCase{"SyncClock", ServiceOp::kClock},
                      WindowConnectionCase{"ResetIntegrators", ServiceOp::kReset},
                      WindowConnectionCase{"SerialNumber", ServiceOp::kSerial},
                      WindowConnectionCase{"Calibration", ServiceOp::kCalibration}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClockTest, CalibrationPrologueIdentifiesAndLeavesTheLinkOpen) {
  // Success sends one function-17 frame and leaves the port open for calibration; the test closes
  // it itself.
  EXPECT_EQ(ops.ConnectForCalibration(settings), Outcome::kDone);
  EXPECT_TRUE(ops.zmkComPort().IsOpen());
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(FunctionOf(Sent()[0]), 17);
  EXPECT_EQ(Sent()[0][0], kAddress);
  ops.zmkComPort().Close();

  // An identifier holding no known name fails, and the link is then closed.
  meter->SetIdentifier("other");
  EXPECT_EQ(ops.ConnectForCalibration(settings), Outcome::kFailed);
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Неверный идентификатор прибора \"other\"."});
}

TEST_F(ClockTest, FailedClockWriteNamesRegister283) {
  // The clock write to register 283 fails, and the message names that register.
  FailFrom(16, 283);
  EXPECT_EQ(ops.SyncClock(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка записи данных, адрес 283."});
  ExpectLinkClosedAndProgressHidden();
}

using ResetTest = SimOpsTest;

TEST_F(ResetTest, NoSendsNothing) {
  host.answer_yes = false;
  EXPECT_EQ(ops.ResetIntegrators(settings), Outcome::kCancelled);
  ASSERT_EQ(host.questions.size(), 1u);
  // The question is asked once, with No as its default button.
  EXPECT_EQ(host.default_buttons, std::vector<DefaultButton>{DefaultButton::kNo});
  EXPECT_EQ(host.questions[0].title, "Ошибка");
  EXPECT_EQ(host.questions[0].text,
            "Сбросить архив и интеграторы ?\rОперация займет несколько секунд.");
  // The declined question stops the reset before any link traffic: nothing sent and no request
  // counted.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(meter->GetCounters().Requests(), 0u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ResetTest, YesWritesTheCommandToRegister151) {
  host.answer_yes = true;
  EXPECT_EQ(ops.ResetIntegrators(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.progress_log.empty());
  ExpectLinkClosedAndProgressHidden();
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(FunctionOf(Sent()[0]), 17);
  const Bytes& frame = Sent()[1];
  ASSERT_EQ(frame.size(), 11u);
  // Function 16 from register 151 (0x0097), one register, two data bytes; the two bytes after
  // these nine are not compared.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9),
            (Bytes{kAddress, 0x10, 0x00, 0x97, 0x00, 0x01, 0x02, 0x10, 0x55}));
}

TEST_F(ResetTest, FailedCommandNamesRegister151) {
  host.answer_yes = true;
  FailFrom(16, 151);
  EXPECT_EQ(ops.ResetIntegrators(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Ошибка записи данных, адрес 151."});
  ExpectLinkClosedAndProgressHidden();
}

class SerialTest : public SimOpsTest {
 public:
  void SetUp() override {
    SimOpsTest::SetUp();
    // The simulated meter holds 7654321 in register 1131 before each test, so the input box offers
    // it.
    ASSERT_TRUE(meter->SetInt32(1131, 7654321));
  }
};

TEST_F(SerialTest, WritesTheNumberMostSignificantByteFirst) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  host.progress_log.clear();
  host.typed = {"1234567"};
  const std::size_t before = Sent().size();

  EXPECT_EQ(ops.WriteSerialNumber(settings), Outcome::kDone);
  // A serial write clears ReadDone.
  EXPECT_FALSE(ops.ReadDone());
  ASSERT_EQ(host.inputs.size(), 1u);
  EXPECT_EQ(host.inputs[0].caption, "Заводской номер");
  EXPECT_EQ(host.inputs[0].prompt, "Введите значение");
  EXPECT_EQ(host.inputs[0].initial, "7654321");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].title, "Информация");
  EXPECT_EQ(host.messages[0].text, "заводской номер \"1234567\" записан успешно.");
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
  // Only the show and hide of the read progress are logged, with no set steps.
  EXPECT_EQ(host.progress_log, (std::vector<std::string>{"show Чтение 5", "hide"}));
  ExpectLinkClosedAndProgressHidden();

  // Not identified: a read of 1131..1132, then the write.
  const std::vector<Bytes> frames(Sent().begin() + static_cast<std::ptrdiff_t>(before),
                                  Sent().end());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(IsRequest(frames[0], 3, 1131));
  EXPECT_TRUE(IsRequest(frames[1], 16, 1131));
  // 1234567 is 0x0012D687, sent most significant byte first.
  EXPECT_EQ(WriteData(frames[1]), (Bytes{0x00, 0x12, 0xD6, 0x87}));
  EXPECT_EQ(meter->Int32(1131), 1234567);
}

TEST_F(SerialTest, EnteredTextsAreParsedAsWhole32BitNumbers) {
  struct Case {
    const char* typed;
    std::optional<Bytes> sent;  // nothing: refused
  };
  // Entries that are not whole decimal numbers within signed 32-bit range are refused; 2147483648
  // is one past the largest. Negatives go out in two's complement: -1 as FF FF FF FF, -2147483648
  // as 80 00 00 00.
  const Case cases[] = {
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"-1", Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
      {"-2147483648", Bytes{0x80, 0x00, 0x00, 0x00}},
      {"65536", Bytes{0x00, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The register is restored each round, so every case starts from 7654321 and a refused entry
    // can be checked against it.
    ASSERT_TRUE(meter->SetInt32(1131, 7654321));
    host.messages.clear();
    host.typed = {c.typed};
    const std::size_t before = Sent(16).size();
    const Outcome outcome = ops.WriteSerialNumber(settings);
    ExpectLinkClosedAndProgressHidden();
    ASSERT_EQ(host.messages.size(), 1u);
    if (!c.sent) {
      // Reported, then offered again for correction; here the second box is cancelled.
      EXPECT_EQ(outcome, Outcome::kCancelled);
      EXPECT_EQ(host.messages[0].text, "Неверное значение \"" + std::string(c.typed) + "\".");
      // The second box is offered with the rejected text; with no more typed answers it is
      // cancelled.
      EXPECT_EQ(host.inputs.back().initial, c.typed);
      EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);
      EXPECT_EQ(Sent(16).size(), before);
      EXPECT_EQ(meter->Int32(1131), 7654321);
    } else {
      EXPECT_EQ(outcome, Outcome::kDone);
      ASSERT_EQ(Sent(16).size(), before + 1);
      EXPECT_EQ(WriteData(Sent(16).back()), *c.sent);
    }
  }
}

TEST_F(SerialTest, AnInvalidEntryIsOfferedAgainUntilItIsANumber) {
  // Each rejected entry is reported and becomes the next box's initial text; the third, a number,
  // is written once.
  host.typed = {"12a", "1 2", "1234567"};
  EXPECT_EQ(ops.WriteSerialNumber(settings), Outcome::kDone);
  ASSERT_EQ(host.inputs.size(), 3u);
  EXPECT_EQ(host.inputs[0].initial, "7654321");
  EXPECT_EQ(host.inputs[1].initial, "12a");
  EXPECT_EQ(host.inputs[2].initial, "1 2");
  EXPECT_EQ(host.Texts(),
            (std::vector<std::string>{"Неверное значение \"12a\".", "Неверное значение \"1 2\".",
                                      "заводской номер \"1234567\" записан успешно."}));
  EXPECT_EQ(Sent(16).size(), 1u);
  EXPECT_EQ(meter->Int32(1131), 1234567);
  ExpectLinkClosedAndProgressHidden();
}

TEST_F(SerialTest, TheSameNumberOrACancelledBoxWritesNothing) {
  // Typing the value already held, or cancelling the box by having no typed answer, ends as
  // kCancelled with no message and no write.
  for (const std::deque<std::string>& typed :
       {std::deque<std::string>{"7654321"}, std::deque<std::string>{}}) {
    host.typed = typed;
    EXPECT_EQ(ops.WriteSerialNumber(settings), Outcome::kCancelled);
  }
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(Sent(16).empty());
  EXPECT_EQ(meter->Int32(1131), 7654321);
  ExpectLinkClosedAndProgressHidden();
}

TEST_F(SerialTest, TransferFailuresAreReported) {
  // Failing the function-3 read at 1131 stops the operation before the input box appears.
  FailFrom(3, 1131);
  EXPECT_EQ(ops.WriteSerialNumber(settings), Outcome::kFailed);
  EXPECT_TRUE(host.inputs.empty());
  ExpectLinkClosedAndProgressHidden();
  meter->ClearFaults();

  host.typed = {"42"};
  FailFrom(16, 1131);
  EXPECT_EQ(ops.WriteSerialNumber(settings), Outcome::kFailed);
  ExpectLinkClosedAndProgressHidden();
  // host.messages is not cleared between the two runs, so both reports are listed in order.
  EXPECT_EQ(host.Texts(), (std::vector<std::string>{"Ошибка чтения данных из прибора.",
                                                    "Ошибка записи данных в прибор."}));
}

TEST_F(SerialTest, PortThatDoesNotOpenIsReportedWithoutProgress) {
  // A port that does not open is reported before any read, so no progress is shown and the meter
  // counts no request.
  settings.port_name = "/nonexistent/vkp-tty";
  EXPECT_EQ(ops.WriteSerialNumber(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{std::string(kMsgPortNotOpened)});
  EXPECT_TRUE(host.progress_log.empty());
  EXPECT_EQ(meter->GetCounters().Requests(), 0u);
}

}  // namespace
}  // namespace vkp::ops::test
